/*
 * A bar that reports its own mouse drags without moving itself. A left press records where the bar
 * was grabbed and marks it dragged. Each later move emits the position the bar would take. The
 * release clears the mark and emits dragFinished. Painting fills the bar, in the drag colour while
 * dragged, and draws a three-dot grip.
 */
#include "ui/splitter_bar.h"

#include "ui/window_layout.h"

#include <QMouseEvent>
#include <QPainter>

namespace brindle {

namespace {

// The grip picture: three dots along the bar, centred in it.
constexpr int kGripDots = 3;
constexpr int kGripDot = 2;
constexpr int kGripSpacing = 3;

} // namespace

SplitterBar::SplitterBar(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_orientation(orientation), m_dragColour(Qt::darkGray)
{
    setCursor(orientation == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    // paintEvent fills the whole rectangle, so the toolkit need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SplitterBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The grab point is in the bar's own coordinates, so the same spot stays under the pointer: a
    // bar at (200,0) grabbed at (2,40) and moved to local (10,40) proposes (208,0).
    m_grab = event->position().toPoint();
    m_dragged = true;
    // Brought above its siblings so that, while dragged, it is drawn over the panes it overlaps.
    raise();
    update();
}

void SplitterBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragged)
        return QWidget::mouseMoveEvent(event);
    emit dragMoved(pos() - m_grab + event->position().toPoint());
}

void SplitterBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragged || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragged = false;
    update();
    emit dragFinished();
}

void SplitterBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_dragged ? m_dragColour : palette().color(QPalette::Window));
    // With 3 dots of 2 pixels and gaps of 3, the grip is 3*2 + 2*3 = 12 pixels long.
    const int length = kGripDots * kGripDot + (kGripDots - 1) * kGripSpacing;
    const bool alongX = m_orientation == Qt::Horizontal;
    const QRect grip =
        centredIn(rect(), alongX ? QSize(length, kGripDot) : QSize(kGripDot, length));
    for (int i = 0; i < kGripDots; ++i) {
        const int offset = i * (kGripDot + kGripSpacing);
        const QPoint corner =
            alongX ? grip.topLeft() + QPoint(offset, 0) : grip.topLeft() + QPoint(0, offset);
        painter.fillRect(QRect(corner, QSize(kGripDot, kGripDot)), palette().color(QPalette::Mid));
    }
}

} // namespace brindle
