#include "ui/pointer_help.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace brindle {

PointerHelp::PointerHelp(QWidget *window) : QObject(window), m_window(window) {}

void PointerHelp::add(QWidget *widget, const QString &text)
{
    add(widget, [text] { return text; });
}

void PointerHelp::add(QWidget *widget, std::function<QString()> text)
{
    m_texts.insert(widget, std::move(text));
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void PointerHelp::Help(const QString &text)
{
    if (m_label && m_label->text() != text)
        m_label->setText(text);
}

bool PointerHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::Enter)
        return false;
    // A move a control does not take travels on to its parents: the help follows the control
    // under the pointer, not whichever of them sees the event last.
    QWidget *target = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::MouseMove) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (QWidget *under = QApplication::widgetAt(global))
            target = under;
    }
    for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
        const auto it = widget->isEnabled() ? m_texts.constFind(widget) : m_texts.cend();
        if (it != m_texts.cend()) {
            Help((*it)());
            break;
        }
        if (widget == m_window)
            break;
    }
    return false;
}

} // namespace brindle
