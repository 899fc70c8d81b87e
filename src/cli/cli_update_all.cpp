#include "cli/cli_commands.h"
#include "cli/cli_data_home.h"
#include "core/activity_log.h"
#include "core/app_context.h"
#include "core/options.h"
#include "core/store_failure_log.h"
#include "download/download_control.h"
#include "download/update_scheduler.h"
#include "extras/program_extras.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

#include <QEventLoop>

namespace brindle::cli {
using namespace Qt::StringLiterals;

namespace {

using Writer = std::function<void(const QByteArray &)>;

// Alerts and message boxes have nobody to show them to: they become lines of the output.
class PrintingDesktop : public AlertSink, public MessageBoxSink
{
public:
    explicit PrintingDesktop(const Writer &write) : m_write(write) {}

    void Raise_Alert(const QString &title, const QString &message, int, bool) override
    {
        m_write(QStringLiteral("ALERT %1: %2\n").arg(oneLine(title), oneLine(message)).toUtf8());
    }
    void critical(const QString &title, const QString &text) override
    {
        m_write(QStringLiteral("ERROR %1: %2\n").arg(oneLine(title), oneLine(text)).toUtf8());
    }

private:
    const Writer &m_write;
};

} // namespace

CommandResult runUpdateAll(const QString &dataHome, const QStringList &arguments,
                           const Writer &write)
{
    int jobs = 0; // the option's
    if (!arguments.isEmpty()) {
        bool number = false;
        jobs = arguments.size() == 2 && arguments.at(0) == u"--jobs"
                   ? arguments.at(1).toInt(&number)
                   : 0;
        if (!number || jobs < 1 || jobs > maxDownloadsAtOnce)
            return failure(
                u"update-all takes only --jobs N, N from 1 to %1"_s.arg(maxDownloadsAtOnce));
    }
    const OpenedDataHome home = openDataHome(dataHome);
    if (!home.error.isEmpty())
        return failure(home.error);

    PrintingDesktop desktop(write);
    DesktopHooks hooks;
    hooks.alerts = &desktop;
    ActivityLog log;
    QObject::connect(&log, &ActivityLog::lineAdded,
                     [&log, &write] { write(log.lines().last().text.toUtf8() + '\n'); });
    const StoreFailureLog storeFailures(*home.store, log);
    NewsTree tree;
    NewsTreeController news(*home.store, home.context, tree, hooks);
    news.buildTree();

    bkDLControl control(&desktop);
    UpdateScheduler *queue = nullptr;
    ProgramExtras extras(home.context, log, &desktop, programVersion(),
                         [&queue](const DownloadEntry &entry) { queue->queueDownload(entry); });
    // Nobody watches this run: the next download starts as soon as the control is idle.
    UpdateScheduler scheduler(news, log, control, hooks, &extras, 0);
    scheduler.setDownloadsAtOnce(jobs);
    queue = &scheduler;
    // The reason of a failed download, indented under its line.
    QObject::connect(&scheduler, &UpdateScheduler::failureExplained,
                     [&write](const QString &reason) {
                         if (!reason.isEmpty())
                             write("    " + oneLine(reason).toUtf8() + '\n');
                     });
    if (!home.context.webSpaceConfigured)
        log.add(webSpaceUnsetText(), LogInformation);

    QEventLoop loop;
    // The queue drains only while no download is in flight.
    QObject::connect(&scheduler, &UpdateScheduler::queueDrained, &loop, &QEventLoop::quit);
    scheduler.UpdateAllSubscriptions();
    // As the program's start-up does: once, after the subscriptions.
    extras.QUEUE_Version_Check();
    loop.exec();
    return {};
}

} // namespace brindle::cli
