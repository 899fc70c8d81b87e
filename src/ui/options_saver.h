#pragma once

#include "core/options.h"

#include <QString>

#include <array>

class QWidget;

namespace brindle {

class ActivityLog;
class ConnectionMonitor;
class NewsTreeController;
class SettingsStore;
class UpdateScheduler;
struct AppContext;

// What the options dialog holds: every check box in index order, the interval box's text and
// the downloads run at once.
struct OptionsChoice
{
    std::array<bool, optionCount> on{};
    QString intervalText;
    qint32 downloadsAtOnce = 1;

    bool isOn(Option option) const { return on[static_cast<std::size_t>(option)]; }
};

// The minutes an interval text stands for: its digits as a number clamped to 0..1440 (no digits
// give 0). Any length of text is safe.
qint32 intervalMinutesFromText(const QString &text);

// The command the session's autostart entry runs: this executable with this data home, so that
// the program started with the session opens the same subscriptions.
QString sessionStartCommand(const AppContext &context);

// The parts of the main window that saving the options brings up to date.
class OptionsSaveTarget
{
public:
    virtual ~OptionsSaveTarget() = default;
    // The status-bar panel that names the settings mode, and the choices the window shows that
    // each hive keeps for itself ("Show pictures from the web").
    virtual void showSettingsMode(bool multiUser) = 0;
    // Size, state and then position read again from the active hive.
    virtual void restorePlacement() = 0;
    // The splash window over a rebuild of that many groups and subscriptions.
    virtual void showRebuildSplash(int groupCount, int subscriptionCount) = 0;
    // Progress bars and log panel shown as the stored options say, the panes laid out again.
    virtual void showPanesFromOptions() = 0;
};

// Writes the options dialog's values and brings the program up to date with them: the switch
// between single-user and multi-user storage (with the rebuild of the news tree from the other
// hive), the session's autostart entry, titles, panes, the connection panel and the countdowns.
class OptionsSaver
{
public:
    // Everything passed must outlive the saver.
    OptionsSaver(SettingsStore &store, AppContext &context, NewsTreeController &news,
                 UpdateScheduler &scheduler, ConnectionMonitor &monitor, OptionsSaveTarget &window,
                 ActivityLog &log);

    // optionsWindow is hidden before a switch of storage redraws the main window. True when the
    // storage was switched.
    bool Save_Settings(const OptionsChoice &choice, QWidget *optionsWindow);

private:
    SettingsStore &m_store;
    AppContext &m_context;
    NewsTreeController &m_news;
    UpdateScheduler &m_scheduler;
    ConnectionMonitor &m_monitor;
    OptionsSaveTarget &m_window;
    ActivityLog &m_log;
};

} // namespace brindle
