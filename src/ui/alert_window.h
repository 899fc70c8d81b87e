#pragma once

#include "ui/alert_placement.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace brindle {

// A picture drawn from our own vector artwork at the screen's pixel ratio, so it stays crisp
// on high-density screens.
class AlertPicture : public QWidget
{
public:
    explicit AlertPicture(const QIcon &picture, QWidget *parent = nullptr);
    void setPicture(const QIcon &picture);
    const QIcon &picture() const { return m_picture; }
    // The picture as painted at a pixel ratio.
    QPixmap pixmapAt(qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_picture;
};

// Where an alert may stand: the work area in pixels and the twips in one of its pixels.
struct AlertScreen
{
    QRect workArea;
    double twipsPerPixel = 15;
};

// One popup alert (frmAlert): a frameless, always-on-top tool window that takes no focus and
// stays off the taskbar. It rises out of the bottom right of the work area into its stacking
// slot, stays for its display time (for good when that is 0) and falls back down before it
// closes. Its one timer drives the rise, the display time and the fall in turn, and stops as
// soon as the alert closes. The window deletes itself when closed.
class AlertWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Phase
    {
        Created,
        SlidingIn,
        Shown,
        SlidingOut,
        Closed,
    };

    // Sizes of the artwork in device-independent pixels.
    static constexpr int kWidthPixels = 200;
    static constexpr int kStripHeightPixels = 22;
    static constexpr int kBodyHeightPixels = 88;
    static constexpr int kCloseSizePixels = 14;
    static constexpr int kTitleLeftPixels = 22;
    static constexpr int kSlideStepMs = 3;

    // The slots must outlive the window.
    explicit AlertWindow(AlertSlots &alertSlots, QWidget *parent = nullptr);
    ~AlertWindow() override;

    // Shows the alert: Duration in milliseconds, 0 keeps it up until it is closed.
    void Display(const QString &s_Msg, const QString &s_Title, int Duration, bool Restore,
                 const AlertScreen &screen);
    // Back to the plain look: message in the normal colour without underline, close image normal.
    void Highlight_Alert();

    // One tick of the timer: a step of a slide, or the end of the display time.
    void tmrAlert_Timer();

    Phase phase() const { return m_phase; }
    int slot() const { return m_slot; }
    bool restoreOnClick() const { return m_restore; }
    const QString &message() const { return m_message; }
    const QTimer &timer() const { return m_timer; }
    // The frame in twips (from the work area's top left) and the height it rises to.
    const AlertFrame &frame() const { return m_frame; }
    int fullHeight() const { return m_fullHeight; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_messageLabel; }
    AlertPicture *closeImage() const { return m_close; }
    AlertPicture *titleStrip() const { return m_strip; }
    AlertPicture *body() const { return m_body; }
    bool closeImageHot() const { return m_closeHot; }

    static const QColor &normalColour();
    static const QColor &highlightColour();

signals:
    // The message of an alert that restores the window was clicked.
    void restoreRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setMessageText(const QString &text);
    void setMessageLook(bool highlighted);
    void setCloseLook(bool hot);
    void applyFrame();
    void closeNow();

    AlertSlots &m_slots;
    AlertPicture *m_strip = nullptr;
    AlertPicture *m_body = nullptr;
    AlertPicture *m_close = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_messageLabel = nullptr;
    QIcon m_closeNormal;  // imgClose3
    QIcon m_closeHotIcon; // imgClose2
    QTimer m_timer;       // tmrAlert
    QString m_message;
    AlertScreen m_screen;
    AlertFrame m_frame;
    int m_fullHeight = 0;
    int m_duration = 0;
    int m_slot = 0;
    bool m_restore = false;
    bool m_closeHot = false;
    Phase m_phase = Phase::Created;
};

} // namespace brindle
