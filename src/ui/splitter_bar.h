#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

namespace brindle {

// One of the main window's two splitter bars. It only reports the drag; the window decides
// whether a position is acceptable and moves the bar and the panes itself.
class SplitterBar : public QWidget
{
    Q_OBJECT
public:
    SplitterBar(Qt::Orientation orientation, QWidget *parent);

    Qt::Orientation orientation() const { return m_orientation; }
    bool isDragged() const { return m_dragged; }
    void setDragColour(const QColor &colour) { m_dragColour = colour; }

signals:
    // The position (in the parent's coordinates) the bar's top-left corner would take: the bar's
    // position minus the grab point plus the pointer position.
    void dragMoved(const QPoint &candidate);
    void dragFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    QColor m_dragColour;
    QPoint m_grab;
    bool m_dragged = false;
};

} // namespace brindle
