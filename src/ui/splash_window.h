#pragma once

#include "core/desktop_hooks.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTabWidget;

namespace brindle {

struct AppContext;

// The small window shown while the news tree is built: the program's picture, name and version
// and a progress bar the tree builders advance. It closes itself on the third tick of its timer
// or at once on a click. Each showing also records the colour of a tab page as the context's
// panel colour, which the dialogs use to blend their frames and boxes with their tab pages.
//
// The caller owns the window and may show it again later in the run (after a change of
// storage); every showing starts its count of ticks afresh, so it stays up as long as the first.
class SplashWindow : public QWidget, public SplashProgress
{
    Q_OBJECT
public:
    static constexpr int kCloseIntervalMs = 1000;
    static constexpr int kTicksShown = 2; // closes on the tick after these

    // The context must outlive the window: its panel colour is written at each showing.
    explicit SplashWindow(AppContext &context, QWidget *parent = nullptr);

    // Twice the number of groups and subscriptions (each is added and then retitled), at least 2.
    static int progressMaximumFor(int groupCount, int subscriptionCount);
    // Sets the bar's maximum for a tree of that many groups and subscriptions, and its value to 0.
    void startProgress(int groupCount, int subscriptionCount);
    // One step of the tree build; stops at the maximum.
    void advance() override;

    // One tick of the close timer.
    void closeTimerTick();

    int tickCount() const { return m_ticks; }
    const QTimer &closeTimer() const { return m_closeTimer; }
    QTabWidget *tabs() const { return m_tabs; }
    QWidget *tabPage() const { return m_page; }
    QLabel *picture() const { return m_picture; }
    QProgressBar *progressBar() const { return m_progress; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeControls();
    void measurePanelColour();
    void centreOnScreen();

    AppContext &m_context;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_page = nullptr;
    QLabel *m_picture = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer m_closeTimer;
    int m_ticks = 0;
};

} // namespace brindle
