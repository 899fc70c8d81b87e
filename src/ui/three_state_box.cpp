/*
 * A tristate check box whose state follows its own cycle. State 0 is unchecked, 1 is checked and 2
 * is partly checked. A full click or Space press moves it to nextOptionState and emits cycled. The
 * toolkit's own cycling is replaced: the state changes only when the button or key comes up after
 * a completed click.
 */
#include "ui/three_state_box.h"

#include "feed/subscription_properties.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace brindle {

ThreeStateBox::ThreeStateBox(const QString &caption, QWidget *parent) : QCheckBox(caption, parent)
{
    setTristate(true);
    // Starts partly checked (state 2).
    setState(2);
}

void ThreeStateBox::setState(int state)
{
    m_state = state;
    setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

void ThreeStateBox::autoSize()
{
    const int width = fontMetrics().horizontalAdvance(text()) + 22;
    // Never narrower than the style needs, so the caption is not cut.
    setFixedWidth(std::max(width, sizeHint().width()));
}

// The base version is not called, so the toolkit never moves the check state itself.
void ThreeStateBox::nextCheckState()
{
    // The toolkit reports a completed click here; the state moves when the button comes up.
    m_clicked = true;
}

void ThreeStateBox::mousePressEvent(QMouseEvent *event)
{
    // Cleared on each press, so a release that ends no click (the pointer dragged off the box)
    // does not advance.
    m_clicked = false;
    QCheckBox::mousePressEvent(event);
}

void ThreeStateBox::mouseReleaseEvent(QMouseEvent *event)
{
    QCheckBox::mouseReleaseEvent(event);
    if (m_clicked)
        advance();
}

void ThreeStateBox::keyPressEvent(QKeyEvent *event)
{
    // Repeats of a held Space are ignored; only the first press clears the flag.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        m_clicked = false;
    QCheckBox::keyPressEvent(event);
}

void ThreeStateBox::keyReleaseEvent(QKeyEvent *event)
{
    QCheckBox::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_clicked)
        advance();
}

void ThreeStateBox::advance()
{
    m_clicked = false;
    // m_state, not checkState(), is the source of the next state.
    setState(nextOptionState(m_state));
    Q_EMIT cycled(m_state);
}

} // namespace brindle
