#pragma once

#include <QCheckBox>

namespace brindle {

// A check box for a subscription value that is off (0), on (1) or set to use the program's
// default (2, shown greyed). A click moves it default → on → off → default; the box's own
// two-state toggling is never used. A click counts only when the button is released over the
// box it was pressed on; Space on the focused box runs the same step.
class ThreeStateBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit ThreeStateBox(const QString &caption, QWidget *parent = nullptr);

    int state() const { return m_state; }
    // Shows a state (0 unticked, 1 ticked, anything else greyed).
    void setState(int state);
    // As wide as its caption plus the room of the box itself.
    void autoSize();

Q_SIGNALS:
    // The user moved the box to a new state.
    void cycled(int state);

protected:
    void nextCheckState() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void advance();

    int m_state = 2;
    bool m_clicked = false;
};

} // namespace brindle
