#include "ui/options_saver.h"

#include "core/activity_log.h"
#include "core/app_context.h"
#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "download/connection_monitor.h"
#include "download/update_scheduler.h"
#include "feed/news_tree_controller.h"
#include "platform/autostart.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace brindle {

namespace {

constexpr qint32 kMaxIntervalMinutes = 1440;

platform::Autostart::Location autostartLocation(Hive hive)
{
    return hive == Hive::CurrentUser ? platform::Autostart::Location::CurrentUser
                                     : platform::Autostart::Location::LocalMachine;
}

} // namespace

qint32 intervalMinutesFromText(const QString &text)
{
    // Counting stops just above the limit, so twenty digits cannot overflow.
    qint32 minutes = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            minutes = std::min(minutes * 10 + (c.unicode() - u'0'), kMaxIntervalMinutes + 1);
    }
    return Clamp(minutes, 0, kMaxIntervalMinutes);
}

QString sessionStartCommand(const AppContext &context)
{
    return platform::Autostart::commandLine(
        {QCoreApplication::applicationFilePath(), QStringLiteral("--home"), context.programFolder});
}

OptionsSaver::OptionsSaver(SettingsStore &store, AppContext &context, NewsTreeController &news,
                           UpdateScheduler &scheduler, ConnectionMonitor &monitor,
                           OptionsSaveTarget &window, ActivityLog &log)
    : m_store(store), m_context(context), m_news(news), m_scheduler(scheduler), m_monitor(monitor),
      m_window(window), m_log(log)
{}

bool OptionsSaver::Save_Settings(const OptionsChoice &choice, QWidget *optionsWindow)
{
    Options options(m_store, m_context);
    const bool multiUser = choice.isOn(Option::MultiUser);
    const bool switched = readMultiUser(m_store, m_context) != multiUser;
    // A merge under way completes in the hive it began in, and the tree goes, before the store
    // they belong to changes.
    if (switched) {
        m_scheduler.completeMerge();
        m_news.finishActiveMerge();
        m_news.tree().clear();
    }
    options.setOn(Option::MultiUser, multiUser); // always into the machine-wide hive

    const Hive hive = multiUser ? Hive::CurrentUser : Hive::LocalMachine;
    switchHive(m_context, m_store, hive); // the active hive, with its keys
    m_window.showSettingsMode(multiUser);

    const platform::Autostart autostart = platform::Autostart::fromEnvironment();
    if (!autostart.apply(autostartLocation(hive), choice.isOn(Option::RunAtStartup),
                         sessionStartCommand(m_context))) {
        // The box shows unticked when the dialog opens again; this says why.
        m_log.add(QStringLiteral("Cannot write the autostart entry into ") +
                      autostart.folder(autostartLocation(hive)) +
                      QStringLiteral(": Brindle will not start with the desktop session"),
                  LogError);
    }

    // A log panel that comes back takes its default height.
    if (choice.isOn(Option::ShowActivityLog) && options.value(Option::ShowActivityLog) != 1)
        m_store.DeleteValue(hive, m_context.rootKey, QStringLiteral("H Splitter Position"));

    // The autostart entry and "Multi User" are written above.
    for (const OptionDefinition &definition : optionDefinitions()) {
        if (definition.option != Option::RunAtStartup && definition.option != Option::MultiUser)
            options.setOn(definition.option, choice.on[std::size_t(definition.index)]);
    }
    options.setDefaultCheckIntervalMinutes(intervalMinutesFromText(choice.intervalText));
    options.setDownloadsAtOnce(choice.downloadsAtOnce);

    if (switched) {
        if (optionsWindow)
            optionsWindow->hide();
        m_window.restorePlacement();
        SubscriptionStore &subscriptions = m_news.subscriptions();
        m_window.showRebuildSplash(int(subscriptions.groupIds().size()),
                                   int(subscriptions.siteIds().size()));
        m_news.buildTree();
    }

    m_monitor.optionsSaved();
    m_news.UPDATE_All_Site_Titles(false);
    m_news.UPDATE_All_Group_Titles();
    m_window.showPanesFromOptions();
    m_news.tree().setSortRoots(options.isOn(Option::SortGroups));

    // After the window has caught up with the changes: intervals may have become shorter.
    QTimer::singleShot(0, &m_scheduler,
                       [scheduler = &m_scheduler] { scheduler->ResetAllCountdowns(); });
    return switched;
}

} // namespace brindle
