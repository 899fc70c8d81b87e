/*
 * Exercises the update scheduler against a fake feed world, an activity log, a download control
 * and an extras handler that only records calls, checking what it queues, logs, alerts and stores.
 * The fixture builds one subscription, marks a web space as configured and points the scheduler's
 * clock at a member time, so that weekday checks move when a test changes that member. The unit
 * tests drive the minute tick, the queue tick and the control's error and completion signals by
 * hand. The download tests start a local HTTP server and run whole downloads through the queue,
 * waiting for the control to finish and then for any merge before they check files, counters and
 * validators.
 */
#include "core/activity_log.h"
#include "core/text_helpers.h"
#include "download/download_control.h"
#include "download/extras_handler.h"
#include "download/update_scheduler.h"
#include "feed/feed_test_support.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;
using brindle::test::HttpTestServer;

namespace {

// A one-item RSS feed whose channel title is the only place the word Daily appears. Tests expect
// the stored feed file to be this body with "\r\n" appended.
const QByteArray kFeedBody = "<?xml version=\"1.0\"?><rss><channel><title>Daily</title>"
                             "<item><title>One</title><link>http://example.org/1</link></item>"
                             "</channel></rss>";

// A feed of items with these titles (each its own guid).
QByteArray feedBytes(const QList<QByteArray> &titles)
{
    // Titles go in unescaped, so callers pass plain words. Each guid equals its title, so a later
    // feedBytes({"a", "b"}) repeats item a and adds exactly one new item over feedBytes({"a"}).
    QByteArray text = "<?xml version=\"1.0\"?><rss><channel><title>Daily</title>";
    for (const QByteArray &title : titles)
        text += "<item><title>" + title + "</title><guid>" + title + "</guid></item>";
    return text + "</channel></rss>";
}

// Stands in for the version-check and unpacking work by counting calls. For example, a due minute
// tick is expected to leave versionChecks at 1.
class RecordingExtras : public ExtrasHandler
{
public:
    void QUEUE_Version_Check() override { ++versionChecks; }
    void CHECK_Version_File(const QString &file) override { versionFiles << file; }
    void versionCheckFailed() override { ++versionCheckFailures; }
    // Only the package name is recorded; the two other arguments are ignored.
    void UNPACK_Archive(const QString &package, const QString &, const QString &) override
    {
        packages << package;
    }
    int versionChecks = 0;
    int versionCheckFailures = 0;
    QStringList versionFiles;
    QStringList packages;
};

// Member order matters: scheduler is declared last because it holds references to world, log,
// control and extras, which must be constructed before it.
class UpdateSchedulerTest : public ::testing::Test
{
protected:
    // The clock lambda captures this and returns the member now, so advancing now by a day changes
    // the weekday the scheduler sees. The English locale makes weekday names such as "Monday"
    // predictable.
    UpdateSchedulerTest()
    {
        // The tree is rebuilt after adding subscriptions here and in the later tests that add
        // more.
        world.addSubscription(site, u"Daily"_s);
        world.controller.buildTree();
        // With a web space set, custom content may be requested; NoWebSpaceNoCustomContent turns
        // this off.
        world.context.webSpaceConfigured = true;
        // Monday 7 December 2026.
        scheduler.setClock([this] { return now; }, QLocale(QLocale::English));
    }

    QStringList logTexts() const
    {
        QStringList texts;
        // section(" - ", 2) keeps everything from the third " - "-separated field to the end, so a
        // message that itself contains " - " stays whole.
        for (const LogLine &line : log.lines())
            texts << line.text.section(u" - "_s, 2); // without the date and time
        return texts;
    }
    qint32 number(const QString &name)
    {
        // Reads one numeric field of the fixture's subscription straight from the subscription
        // store.
        return world.subscriptions().siteValue(site, name).toNumber();
    }
    // The merge a completed download started, if any, done.
    void waitForMerge()
    {
        // Returns at once when no merge runs, for example after a failed download, so callers
        // never wait needlessly.
        if (!scheduler.isMerging())
            return;
        // The loop ends on mergeFinished or after ten seconds; the assertion afterwards turns a
        // timeout into a failure.
        QEventLoop loop;
        QObject::connect(&scheduler, &UpdateScheduler::mergeFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_FALSE(scheduler.isMerging());
    }
    // A finished download of the control, as the control reports it.
    void fail(qint32 code)
    {
        // Tag and RSS action make the scheduler charge the error to this subscription as a feed
        // download.
        control.setTag(site);
        control.setAction(DownloadAction::rss());
        // The error comes before the completion, in the order the control reports them; each call
        // is expected to count as one failure.
        emit control.DLError(code, u"whatever the control said"_s);
        emit control.DLComplete(0);
    }

    FeedWorld world;
    const QString site = u"S1X"_s;
    ActivityLog log;
    bkDLControl control;
    RecordingExtras extras;
    QDateTime now{QDate(2026, 12, 7), QTime(9, 0)};
    UpdateScheduler scheduler{world.controller, log, control,
                              DesktopHooks{&world.desktop, nullptr, nullptr, nullptr, nullptr},
                              &extras};
};

} // namespace

TEST_F(UpdateSchedulerTest, TheMinuteTickCountsDownAndQueues)
{
    // Enabled 1 uses the subscription's own minutes, 2 uses the default option and ignores its own
    // (9 below), and 0 never queues. With an own interval of 3, the entry is due on the third tick
    // and again three ticks later.
    const struct
    {
        const char *name;
        qint32 enabled;
        qint32 own;
        qint32 defaultMinutes;
        QList<bool> queuedOnTicks; // one entry per tick
    } cases[] = {
        {"every minute", 1, 1, 0, {true, true, true}},
        {"every third minute", 1, 3, 0, {false, false, true, false, false, true}},
        {"default interval 0: never", 2, 1, 0, {false, false, false}},
        {"default interval 2", 2, 9, 2, {false, true, false, true}},
        {"off", 0, 1, 1, {false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        world.subscriptions().setSiteNumber(site, u"Check Interval Enabled"_s, c.enabled);
        world.subscriptions().setSiteNumber(site, u"Check Interval Minutes"_s, c.own);
        world.setOption(u"Default Check Interval Minutes"_s, c.defaultMinutes);
        // Restarts the countdown so each case counts its ticks from its own settings and not from
        // the previous case's leftover.
        world.subscriptions().ResetCountdown(site, false);
        // Each tick's entry is taken off, as the queue would start its download.
        for (const bool queued : c.queuedOnTicks) {
            scheduler.UPDATE_Timer();
            // Never more than one entry, since there is one subscription and a waiting one is not
            // queued twice.
            EXPECT_EQ(scheduler.queue().size(), queued ? 1 : 0);
            while (!scheduler.queue().isEmpty())
                scheduler.queue().removeFirst();
        }
    }
}

// With 200 feeds due every minute and one download a second the queue used to grow without
// end. A subscription waiting already is not queued again, so the queue never holds more
// entries than there are subscriptions, however far behind the downloads are.
TEST_F(UpdateSchedulerTest, TheQueueHoldsEachSubscriptionOnceAtMost)
{
    // The fixture's subscription plus 199 more gives 200, all due every minute.
    QStringList ids{site};
    for (int n = 0; n < 199; ++n)
        ids << world.addSubscription(u"F%1X"_s.arg(n), u"Feed %1"_s.arg(n));
    world.controller.buildTree();
    for (const QString &id : ids) {
        world.subscriptions().setSiteNumber(id, u"Check Interval Enabled"_s, 1);
        world.subscriptions().setSiteNumber(id, u"Check Interval Minutes"_s, 1);
    }
    qsizetype longest = 0;
    // First tick: all 200 are queued and 29 removed, leaving 171. Each later tick adds back only
    // the 29 that left, so the length peaks at 200 and never grows past it.
    for (int minute = 0; minute < 30; ++minute) {
        scheduler.UPDATE_Timer();
        longest = std::max(longest, scheduler.queue().size());
        // About 29 downloads a minute, as measured at one a second.
        for (int done = 0; done < 29 && !scheduler.queue().isEmpty(); ++done)
            scheduler.queue().removeFirst();
    }
    EXPECT_EQ(longest, 200);
    QSet<QString> waiting;
    for (const DownloadEntry &entry : scheduler.queue().entries())
        waiting.insert(entry.siteId);
    // Equal sizes prove that no siteId appears twice in the queue.
    EXPECT_EQ(waiting.size(), scheduler.queue().size());
    // "Update ALL" twice, too.
    scheduler.UpdateAllSubscriptions();
    // After the last minute 171 wait; the first "Update ALL" adds the 29 missing ones and the
    // second adds none.
    scheduler.UpdateAllSubscriptions();
    EXPECT_EQ(scheduler.queue().size(), 200);
}

TEST_F(UpdateSchedulerTest, ADueSubscriptionIsQueuedWithItsValues)
{
    world.subscriptions().setSiteNumber(site, u"Check Interval Enabled"_s, 1);
    world.subscriptions().setSiteNumber(site, u"Check Interval Minutes"_s, 30);
    // A zero countdown makes the very first tick find the subscription due.
    world.subscriptions().setSiteNumber(site, u"Minutes To Update"_s, 0);
    scheduler.UPDATE_Timer();
    ASSERT_EQ(scheduler.queue().size(), 1);
    const DownloadEntry &entry = scheduler.queue().first();
    // The address, folder and name come from the subscription as world.addSubscription set it up.
    EXPECT_EQ(entry.downloadUrl, u"http://example.org/S1X"_s);
    EXPECT_EQ(entry.siteId, site);
    EXPECT_EQ(entry.savePath, world.context.customFolder + site);
    EXPECT_EQ(entry.siteName, u"Daily"_s);
    EXPECT_EQ(entry.action, u"RSS"_s);
    // Queuing restarts the countdown at the subscription's own 30 minutes.
    EXPECT_EQ(number(u"Minutes To Update"_s), 30);
    // Queuing also starts the queue timer and asks for one version check.
    EXPECT_TRUE(scheduler.isQueueTimerOn());
    EXPECT_EQ(extras.versionChecks, 1);

    // "Update ALL" does not queue it a second time while it waits, whatever its countdown; once
    // its download has started, it does.
    scheduler.UpdateAllSubscriptions();
    EXPECT_EQ(scheduler.queue().size(), 1);
    // Removing the entry stands for its download starting; only then may "Update ALL" queue it
    // again, and the countdown is not touched by that.
    scheduler.queue().removeFirst();
    scheduler.UpdateAllSubscriptions();
    EXPECT_EQ(scheduler.queue().size(), 1);
    EXPECT_EQ(number(u"Minutes To Update"_s), 30);
}

TEST_F(UpdateSchedulerTest, ShorteningCountdownsForNewDefaults)
{
    // Enabled 2 makes the subscription follow the default interval.
    world.subscriptions().setSiteNumber(site, u"Check Interval Enabled"_s, 2);
    world.setOption(u"Default Check Interval Minutes"_s, 60);
    world.subscriptions().setSiteNumber(site, u"Minutes To Update"_s, 45);
    world.setOption(u"Default Check Interval Minutes"_s, 10);
    // The countdown drops from 45 to the new default of 10; raising the default to 120 afterwards
    // leaves it at 10, so this reset only ever shortens.
    scheduler.ResetAllCountdowns();
    EXPECT_EQ(number(u"Minutes To Update"_s), 10);
    world.setOption(u"Default Check Interval Minutes"_s, 120);
    scheduler.ResetAllCountdowns();
    EXPECT_EQ(number(u"Minutes To Update"_s), 10);
}

TEST_F(UpdateSchedulerTest, FailuresAreCountedAndAlertedAtFivesAndAfterAHundred)
{
    QSignalSpy counted(&scheduler, &UpdateScheduler::errorCountChanged);
    std::vector<int> alertedAt;
    // Codes alternate: odd failures send 3 and even ones 99.
    for (int failure = 1; failure <= 104; ++failure) {
        const std::size_t before = world.desktop.alerts.size();
        fail(failure % 2 ? 3 : 99);
        if (world.desktop.alerts.size() > before)
            alertedAt.push_back(failure);
    }
    // Expected alerts come at every multiple of 5 up to 100 (20 alerts) and at each failure after
    // 100 (4 more), 24 in all.
    std::vector<int> expected;
    for (int n = 5; n <= 100; n += 5)
        expected.push_back(n);
    for (int n = 101; n <= 104; ++n)
        expected.push_back(n);
    EXPECT_EQ(alertedAt, expected);
    EXPECT_EQ(number(u"Error Count"_s), 104);
    // errorCountChanged fires once per failure with the site id as its first argument.
    ASSERT_EQ(counted.size(), 104); // the tree's failure mark follows each one
    EXPECT_EQ(counted.last().at(0).toString(), site);
    // Failure 104 is even, so code 99, which the log names Unknown.
    EXPECT_EQ(logTexts().last(), u"Daily download failed: Unknown. (Error count: 104)"_s);
    const RecordedAlert &first = world.desktop.alerts.front();
    EXPECT_EQ(first.title, u"Error encountered..."_s);
    EXPECT_EQ(first.message,
              u"Daily\r\nhas failed to download\r\n5 times in succession.\r\nPlease check the "
              u"feed!"_s);
    EXPECT_EQ(first.seconds, 0);

    // With alerts disabled, the failure is still counted and logged; code 1 is logged as Download
    // Unavailable.
    world.setOption(u"Disable Error Alert"_s, 1);
    const std::size_t before = world.desktop.alerts.size();
    fail(1);
    EXPECT_EQ(world.desktop.alerts.size(), before);
    EXPECT_EQ(logTexts().last(),
              u"Daily download failed: Download Unavailable. (Error count: 105)"_s);
}

TEST_F(UpdateSchedulerTest, OtherFailuresAreLoggedByKind)
{
    // A failed custom-content download is logged with the query icon; a failed version check with
    // no tag is logged with the error icon. Neither changes the subscription's Error Count.
    control.setTag(site);
    control.setAction(DownloadAction::custom());
    emit control.DLError(3, QString());
    control.setTag(QString());
    control.setAction(DownloadAction::versionCheck());
    emit control.DLError(99, QString());
    EXPECT_EQ(logTexts(), QStringList({u"Custom content for Daily not available."_s,
                                       u"Unable to download version check information"_s}));
    EXPECT_EQ(log.lines()[0].iconKey, u"log_query"_s);
    EXPECT_EQ(log.lines()[1].iconKey, u"log_error"_s);
    EXPECT_EQ(number(u"Error Count"_s), 0);
}

// A version check waiting already answers every later request, and a failed one is told to the
// check, which then waits for the next day.
TEST_F(UpdateSchedulerTest, OneVersionCheckWaitsAtATimeAndAFailureIsTold)
{
    // The entry fields are address, site id, save path, site name and action. Port 1 on the local
    // machine gives a request nobody answers.
    const DownloadEntry check{u"http://127.0.0.1:1/rss-version.txt"_s, QString(), u"/tmp"_s,
                              QString(), DownloadAction::versionCheck()};
    scheduler.queueDownload(check);
    // A version check already waiting answers this second request, so the queue keeps one entry.
    scheduler.queueDownload(check);
    EXPECT_EQ(scheduler.queue().size(), 1);

    control.setTag(QString());
    control.setAction(DownloadAction::versionCheck());
    // The failure reaches the extras handler's versionCheckFailed.
    emit control.DLError(99, u"Connection refused"_s);
    EXPECT_EQ(extras.versionCheckFailures, 1);
}

// Without a web space no package is asked for: not by the daily check, not from the menu.
TEST_F(UpdateSchedulerTest, NoWebSpaceNoCustomContent)
{
    world.context.webSpaceConfigured = false;
    world.setOption(u"Default Daily CC Check"_s, 1);
    // An RSS entry without an address: the queue tick logs its start, and the control does not
    // start it.
    scheduler.queue().append(
        {QString(), site, world.context.customFolder + site, u"Daily"_s, u"RSS"_s});
    scheduler.Check_Download_Queue();
    scheduler.requestCustomContent({site});
    EXPECT_TRUE(scheduler.queue().isEmpty());
    // The daily check and the menu request together leave one web-space notice in the log and
    // nothing in the queue.
    EXPECT_EQ(logTexts(), QStringList({u"Downloading Daily"_s, webSpaceUnsetText()}));
    // The day of the check is not noted while no web space is set.
    EXPECT_TRUE(
        world.subscriptions().siteValue(site, u"Custom Content Last Checked"_s).isMissing());
}

TEST_F(UpdateSchedulerTest, TheDailyCustomContentCheckRunsOncePerWeekday)
{
    world.setOption(u"Default Daily CC Check"_s, 1);
    // Each tick queues an RSS entry without an address and works the queue once. The failed start
    // leaves room for the daily custom-content check to queue its own entry.
    const auto tick = [this] {
        scheduler.queue().append(
            {QString(), site, world.context.customFolder + site, u"Daily"_s, u"RSS"_s});
        scheduler.Check_Download_Queue(); // no address: the control refuses to start
    };
    tick();
    ASSERT_EQ(scheduler.queue().size(), 1);
    // The custom-content entry replaces the RSS one, and its address is the custom-content base
    // plus the site id and ".rar.cc".
    EXPECT_EQ(scheduler.queue().first().action, u"CUSTOM"_s);
    EXPECT_EQ(scheduler.queue().first().downloadUrl,
              world.context.customContentBase + u"S1X.rar.cc"_s);
    // The check notes the weekday name from the fixture's clock and English locale; the same name
    // on a later tick means it already ran that day.
    EXPECT_EQ(world.subscriptions().siteValue(site, u"Custom Content Last Checked"_s).toText(),
              u"Monday"_s);
    EXPECT_TRUE(logTexts().contains(u"Custom content not found for Daily. Adding 'Custom "
                                    u"Content' request to download queue"_s));
    scheduler.queue().removeFirst();

    tick(); // the same Monday: not again
    EXPECT_TRUE(scheduler.queue().isEmpty());
    now = now.addDays(1);
    tick(); // Tuesday: again
    EXPECT_EQ(scheduler.queue().size(), 1);
    scheduler.queue().removeFirst();

    // Not when the subscription says no, nor when its custom content is there.
    now = now.addDays(1);
    // A per-subscription Daily CC Check of 0 suppresses the check even on a new day.
    world.subscriptions().setSiteNumber(site, u"Daily CC Check"_s, 0);
    tick();
    EXPECT_TRUE(scheduler.queue().isEmpty());
    world.subscriptions().setSiteNumber(site, u"Daily CC Check"_s, 1);
    // A custom.ini in the subscription folder counts as custom content being present, so no
    // request is queued.
    WriteTextFile(world.context.customFolder + site + u"/custom.ini"_s, u"[x]"_s);
    tick();
    EXPECT_TRUE(scheduler.queue().isEmpty());
}

TEST_F(UpdateSchedulerTest, TheQueueTickLogsEachKindAndDropsUnknownOnes)
{
    // Three entries: an RSS one without an address, one with an unknown action, and a version
    // check.
    scheduler.queue().append({QString(), site, QString(), u"Daily"_s, u"RSS"_s});
    scheduler.queue().append({u"x"_s, site, u"/tmp"_s, u"Daily"_s, u"SOMETHING"_s});
    scheduler.queue().append({QString(), QString(), QString(), QString(), u"VERSION_CHECK"_s});
    scheduler.switchQueueTimerOn();
    // Four ticks for three entries leave the queue empty and the timer off.
    for (int tick = 0; tick < 4; ++tick)
        scheduler.Check_Download_Queue();
    // The unknown SOMETHING entry is dropped without a log line.
    EXPECT_EQ(logTexts(), QStringList({u"Downloading Daily"_s, u"Checking for update..."_s}));
    EXPECT_EQ(log.lines()[0].iconKey, u"log_dl_start"_s);
    EXPECT_TRUE(scheduler.queue().isEmpty());
    EXPECT_FALSE(scheduler.isQueueTimerOn());
}

TEST_F(UpdateSchedulerTest, CustomContentRequestsQueueEachPackageAndNoteTheDay)
{
    world.addSubscription(u"S2Y"_s, u"Weekly"_s);
    world.controller.buildTree();
    // S2Y has a custom.ini, so only the fixture's subscription counts as lacking custom content.
    WriteTextFile(world.context.customFolder + u"S2Y/custom.ini"_s, u"[x]"_s);
    EXPECT_EQ(scheduler.subscriptionsWithoutCustomContent(), QStringList{site});

    // An explicit request queues a package for every listed subscription, including S2Y, whose
    // custom.ini is already there.
    scheduler.requestCustomContent({site, u"S2Y"_s});
    EXPECT_EQ(logTexts(),
              QStringList({u"Adding 'Custom Content' request to download queue for Daily"_s,
                           u"Adding 'Custom Content' request to download queue for Weekly"_s}));
    ASSERT_EQ(scheduler.queue().size(), 2);
    const DownloadEntry &entry = scheduler.queue().entries()[1];
    EXPECT_EQ(entry.action, u"CUSTOM"_s);
    EXPECT_EQ(entry.downloadUrl, world.context.customContentBase + u"S2Y.rar.cc"_s);
    // Custom packages are saved to the custom folder itself, not to the subscription's folder.
    EXPECT_EQ(entry.savePath, world.context.customFolder);
    EXPECT_EQ(world.subscriptions().siteValue(u"S2Y"_s, u"Custom Content Last Checked"_s).toText(),
              u"Monday"_s);
    EXPECT_TRUE(scheduler.isQueueTimerOn());
}

namespace {

// Whole downloads through the queue, from a server on this machine.
class SchedulerDownloadTest : public UpdateSchedulerTest
{
protected:
    // A server that fails to listen marks the test failed, though the test still runs on.
    SchedulerDownloadTest() { EXPECT_TRUE(server.listen()); }

    QString folder() const { return world.context.customFolder + site; }

    QByteArray fileBytes(const QString &path) const
    {
        QFile file(path);
        // An unreadable or missing file gives an empty array, which never equals a non-empty
        // expected body.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Queues the subscription with the address and works the queue off until the download ended.
    void update(const QString &path)
    {
        // Points the subscription at the given path on the local server before queuing it.
        world.subscriptions().setSiteText(site, u"RSS URL"_s, server.url(path));
        scheduler.QueueSubscriptionUpdate(site);
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Queued: the scheduler's own handler runs first.
        QObject::connect(&control, &bkDLControl::DLComplete, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        scheduler.Check_Download_Queue();
        // Fails at once if the queue tick did not start this download.
        ASSERT_TRUE(control.DownloadActive());
        loop.exec();
        ASSERT_FALSE(control.DownloadActive());
        // A success starts a merge; this waits for it so the tests see its stored results.
        waitForMerge();
    }

    HttpTestServer server;
};

} // namespace

// Why a download failed is kept with the subscription, told after its log line, and gone once
// a download succeeds.
TEST_F(SchedulerDownloadTest, TheReasonOfAFailureIsKeptUntilASuccess)
{
    QStringList explained;
    QObject::connect(&scheduler, &UpdateScheduler::failureExplained,
                     [&](const QString &reason) { explained << reason; });
    // The server has no route for this path, so it answers 404. The log names this Unknown, the
    // failureExplained signal and the store carry the HTTP status line, and the error count
    // becomes 1.
    update(u"/missing.rss"_s);
    EXPECT_EQ(logTexts().last(), u"Daily download failed: Unknown. (Error count: 1)"_s);
    EXPECT_EQ(explained, QStringList{u"HTTP 404 Not Found"_s});
    EXPECT_EQ(world.subscriptions().lastDownloadError(site), u"HTTP 404 Not Found"_s);

    server.route(u"/news.rss"_s, HttpTestServer::ok(kFeedBody));
    update(u"/news.rss"_s);
    // The success clears both the accessor's value and the stored field.
    EXPECT_EQ(world.subscriptions().lastDownloadError(site), QString());
    EXPECT_TRUE(world.subscriptions().siteValue(site, u"Last Download Error"_s).isMissing());
}

TEST_F(SchedulerDownloadTest, ASuccessResetsTheErrorCount)
{
    server.route(u"/news.rss"_s, HttpTestServer::ok(kFeedBody));
    // A count of 4 goes to 0 on success, with exactly one errorCountChanged.
    world.subscriptions().setSiteNumber(site, u"Error Count"_s, 4);
    QSignalSpy counted(&scheduler, &UpdateScheduler::errorCountChanged);
    update(u"/news.rss"_s);
    EXPECT_EQ(number(u"Error Count"_s), 0);
    EXPECT_EQ(counted.size(), 1);
    EXPECT_TRUE(logTexts().last().startsWith(u"Daily complete ("_s));
    EXPECT_EQ(fileBytes(folder() + u"/news.xml"_s), kFeedBody + "\r\n");
    // The merge stores the feed's single item.
    EXPECT_EQ(world.subscriptions().siteValue(site, u"Total Items"_s).toNumber(), 1);
}

// A feed file the disk refuses used to be logged "complete" with its new-items alert.
TEST_F(SchedulerDownloadTest, AFeedIsCompleteOnlyWhenItsFileWasStored)
{
    // The path the scheduler writes the feed to.
    const QString feedFile = world.subscriptions().newsFile(site);
    server.route(u"/daily.xml"_s, HttpTestServer::ok(feedBytes({"a", "b"})));
    for (const bool fileRefused : {true, false}) {
        SCOPED_TRACE(fileRefused ? "feed file refused" : "feed file stored");
        // Reset on both passes, so the refused pass ends at 3 and the stored pass resets to 0.
        world.subscriptions().setSiteNumber(site, u"Error Count"_s, 2);
        // A folder in the feed file's place cannot be replaced, as a full disk cannot be written.
        if (fileRefused)
            QDir().mkpath(feedFile);
        else
            QDir(feedFile).removeRecursively();
        const std::size_t alertsBefore = world.desktop.alerts.size();
        update(u"/daily.xml"_s);

        if (fileRefused) {
            EXPECT_EQ(logTexts().last(),
                      u"Daily download failed: File Save Error. (Error count: 3)"_s);
            // A refused file gives no new-items alert and merges nothing.
            EXPECT_EQ(world.desktop.alerts.size(), alertsBefore);
            EXPECT_EQ(number(u"Total Items"_s), 0);
        } else {
            EXPECT_TRUE(logTexts().last().startsWith(u"Daily complete ("_s))
                << logTexts().last().toStdString();
            // A stored file merges two items and raises one alert.
            EXPECT_EQ(world.desktop.alerts.size(), alertsBefore + 1);
            EXPECT_EQ(number(u"Total Items"_s), 2);
            EXPECT_EQ(number(u"Error Count"_s), 0);
        }
    }
}

TEST_F(SchedulerDownloadTest, ARedirectNeverTakesTheSubscriptionsOwnFiles)
{
    // Files the subscription folder already holds, each written with content that tells it apart
    // from the feed.
    const QStringList own = {u"custom.ini"_s, u"item_main.htm"_s, u"favicon.ico"_s, u"logo.gif"_s};
    for (const QString &name : own)
        ASSERT_TRUE(WriteFileBytes(folder() + u'/' + name, "own " + name.toUtf8()));
    server.route(u"/feed"_s, HttpTestServer::redirect("/elsewhere/news.xml"));
    server.route(u"/elsewhere/news.xml"_s, HttpTestServer::ok(kFeedBody));
    for (const QString &name : own) {
        SCOPED_TRACE(name.toStdString());
        // The final address of each redirect ends in one of those names, yet the download must not
        // overwrite that file.
        server.route(u"/"_s + name, HttpTestServer::redirect("/cc/" + name.toUtf8()));
        server.route(u"/cc/"_s + name, HttpTestServer::ok(kFeedBody));
        update(u"/"_s + name);
        // The own file is unchanged, and the feed went to news.xml instead.
        EXPECT_EQ(fileBytes(folder() + u'/' + name), "own " + name.toUtf8());
        EXPECT_EQ(fileBytes(folder() + u"/news.xml"_s), kFeedBody + "\r\n");
        EXPECT_TRUE(logTexts().last().startsWith(u"Daily complete ("_s));
        EXPECT_EQ(number(u"Error Count"_s), 0);
        // The download went under a fresh name and left with it.
        QStringList expected = own + QStringList{u"news.xml"_s};
        // The folder holds only the own files and news.xml, so no file under another name is left
        // behind.
        expected.sort();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  expected);
    }
    // The feed file itself is the download's to replace.
    WriteTextFile(folder() + u"/news.xml"_s, u"old"_s);
    // Through a redirect to a file named news.xml, the old feed file is overwritten.
    update(u"/feed"_s);
    EXPECT_EQ(fileBytes(folder() + u"/news.xml"_s), kFeedBody + "\r\n");
}

TEST_F(SchedulerDownloadTest, ASubscriptionFolderThatIsALinkIsNotWrittenInto)
{
    // QTemporaryDir removes the outside folder when the test ends.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // The subscription folder becomes a link to the outside folder.
    ASSERT_TRUE(QFile::link(outside.path(), folder()));
    server.route(u"/news.xml"_s, HttpTestServer::ok(kFeedBody));
    update(u"/news.xml"_s);
    // Nothing reached the folder the link points to; the attempt is logged as a File Save Error
    // with the error icon.
    EXPECT_TRUE(
        QDir(outside.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(logTexts().last(), u"Daily download failed: File Save Error. (Error count: 1)"_s);
    EXPECT_EQ(log.lines().last().iconKey, u"log_error"_s);
}

namespace {

// The Last-Modified value the server sends, which later requests must echo back byte for byte in
// If-Modified-Since.
const QByteArray kLastModified = "Sun, 13 Dec 2026 06:00:00 GMT";

// A bare 304 without body or headers; callers add headers with header().
HttpTestServer::Response notModified()
{
    HttpTestServer::Response response;
    response.status = 304;
    return response;
}

} // namespace

// An unchanged feed is not merged again: the saved feed file stands for it.
TEST_F(SchedulerDownloadTest, ANotModifiedAnswerCompletesFromTheSavedFeed)
{
    server.route(u"/daily.xml"_s, HttpTestServer::ok(feedBytes({"a"}))
                                      .header("ETag", "\"v1\"")
                                      .header("Last-Modified", kLastModified));
    update(u"/daily.xml"_s);
    // The first request has nothing to validate against, so it carries no conditional header.
    EXPECT_FALSE(server.lastRequest(u"/daily.xml"_s).contains("If-"));
    EXPECT_EQ(world.subscriptions().feedValidators(site),
              (HttpValidators{u"\"v1\""_s, QString::fromLatin1(kLastModified)}));

    // A feed file with an item the store lacks shows whether anything was merged from it.
    const QString feedFile = world.subscriptions().newsFile(site);
    // The file now has item b beyond what the store holds; a Total Items of 1 afterwards shows
    // that the 304 merged nothing from it.
    ASSERT_TRUE(WriteFileBytes(feedFile, feedBytes({"a", "b"}) + "\r\n"));
    world.subscriptions().setSiteNumber(site, u"Error Count"_s, 3);
    const std::size_t alertsBefore = world.desktop.alerts.size();
    // A 304 may name a newer ETag for the same content; the Last-Modified it leaves out stays.
    server.route(u"/daily.xml"_s, notModified().header("ETag", "\"v2\""));
    update(u"/daily.xml"_s);

    const QByteArray request = server.lastRequest(u"/daily.xml"_s);
    // Whole header lines, delimited by CRLF, so a partial match cannot pass.
    EXPECT_TRUE(request.contains("\r\nIf-None-Match: \"v1\"\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains(QByteArray("\r\nIf-Modified-Since: " + kLastModified + "\r\n")));
    // The completion line reports the size of the saved feed file, and the error count goes from 3
    // to 0 with no alert.
    EXPECT_EQ(logTexts().last(), u"Daily complete ("_s + SizeText(FileLength(feedFile)) + u')');
    EXPECT_EQ(log.lines().last().iconKey, u"log_dl_done"_s);
    EXPECT_EQ(number(u"Error Count"_s), 0);
    EXPECT_EQ(number(u"Total Items"_s), 1);
    EXPECT_EQ(world.desktop.alerts.size(), alertsBefore);
    // The newer ETag from the 304 replaces v1, and the Last-Modified it omitted stays.
    EXPECT_EQ(world.subscriptions().feedValidators(site),
              (HttpValidators{u"\"v2\""_s, QString::fromLatin1(kLastModified)}));
}

// A server that ignores the validators is heard as before; a 304 to a request that asked for no
// such thing is a failed download.
TEST_F(SchedulerDownloadTest, AFullAnswerIsMergedAndAnUnaskedNotModifiedFails)
{
    server.route(u"/daily.xml"_s, HttpTestServer::ok(feedBytes({"a"})).header("ETag", "\"v1\""));
    update(u"/daily.xml"_s);
    // This 200 ignores the validators sent and brings item b: one new item, one alert.
    server.route(u"/daily.xml"_s, HttpTestServer::ok(feedBytes({"a", "b"})));
    const std::size_t alertsBefore = world.desktop.alerts.size();
    update(u"/daily.xml"_s);
    EXPECT_TRUE(server.lastRequest(u"/daily.xml"_s).contains("\r\nIf-None-Match: \"v1\"\r\n"));
    EXPECT_TRUE(logTexts().last().startsWith(u"Daily complete ("_s));
    EXPECT_EQ(number(u"Total Items"_s), 2);
    EXPECT_EQ(world.desktop.alerts.size(), alertsBefore + 1);
    // The answer had none: the old ones no longer describe the feed.
    EXPECT_TRUE(world.subscriptions().feedValidators(site).isEmpty());

    server.route(u"/daily.xml"_s, notModified());
    const struct
    {
        const char *name;
        bool removeFeedFile;
    } cases[] = {{"no validators kept", false}, {"validators but no feed file", true}};
    // Counts from 0 because the success before it reset the error count.
    int errors = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second case keeps an ETag but removes the feed file, so the scheduler sends no
        // validators; in both cases the 304 is a failure and Total Items stays at 2.
        if (c.removeFeedFile) {
            world.subscriptions().setFeedValidators(site, {u"\"v1\""_s, QString()});
            ASSERT_TRUE(QFile::remove(world.subscriptions().newsFile(site)));
        }
        update(u"/daily.xml"_s);
        EXPECT_FALSE(server.lastRequest(u"/daily.xml"_s).contains("If-None-Match"));
        EXPECT_EQ(logTexts().last(),
                  u"Daily download failed: Unknown. (Error count: %1)"_s.arg(++errors));
        EXPECT_EQ(number(u"Total Items"_s), 2);
    }
}

TEST_F(SchedulerDownloadTest, ValidatorsAboveOneKilobyteAreNotKept)
{
    // 1024 bytes is the largest ETag kept; at 1025 the ETag is dropped while Last-Modified is
    // still stored.
    for (const qsizetype length : {1024, 1025}) {
        SCOPED_TRACE(length);
        const QByteArray etag(length, 'e');
        server.route(u"/daily.xml"_s, HttpTestServer::ok(feedBytes({"a"}))
                                          .header("ETag", etag)
                                          .header("Last-Modified", kLastModified));
        update(u"/daily.xml"_s);
        EXPECT_EQ(world.subscriptions().feedValidators(site),
                  (HttpValidators{length <= 1024 ? QString::fromLatin1(etag) : QString(),
                                  QString::fromLatin1(kLastModified)}));
    }
}

// What an update writes as the feed file has been through the intake: an Atom feed gets its
// entries as items, a Cyrillic feed in a single-byte code page its letters.
TEST_F(SchedulerDownloadTest, TheFeedFileIsWhatTheIntakeMakesOfTheDownload)
{
    // Two Atom entries with relative links; the saved feed must be RSS 2.0.
    server.route(
        u"/atom.xml"_s,
        HttpTestServer::ok("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title>"
                           "<entry><title>One</title><link href=\"p/1\"/></entry>"
                           "<entry><title>Two</title><link href=\"p/2\"/></entry></feed>"));
    update(u"/atom.xml"_s);
    EXPECT_TRUE(logTexts().last().startsWith(u"Daily complete ("_s))
        << logTexts().last().toStdString();
    EXPECT_TRUE(fileBytes(folder() + u"/news.xml"_s).contains("<rss version=\"2.0\">"));
    ASSERT_EQ(number(u"Total Items"_s), 2);
    // The relative link p/2 is resolved against the feed's address on the local server.
    EXPECT_EQ(world.itemValue(site, 2, u"Link"_s), server.url(u"/p/2"_s));

    // The title bytes are read in the code page the XML declaration names, and the stored title is
    // compared with its Unicode letters.
    server.route(u"/ru.xml"_s,
                 HttpTestServer::ok("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                    "<rss><channel><title>C</title><item><title>"
                                    "\xcf\xf0\xe8\xe2\xe5\xf2</title></item>"
                                    "</channel></rss>"));
    update(u"/ru.xml"_s);
    ASSERT_EQ(number(u"Total Items"_s), 1);
    EXPECT_EQ(world.itemValue(site, 1, u"Title"_s), u"\u041F\u0440\u0438\u0432\u0435\u0442"_s);
}

// Several at once: a third download from one host waits for one of its two to end, and merges
// run one at a time in the order the downloads completed, not the order of the queue.
TEST_F(SchedulerDownloadTest, SeveralAtOnceTwoFromAHostMergedAsTheyComplete)
{
    struct Feed
    {
        QString siteId;
        QString title;
        QString url;
    };
    // Named by localhost, so its host differs from the other three, which share the host
    // server.url gives; the test expects it to start while Charlie waits.
    const QString local = u"http://localhost:%1/delta.xml"_s.arg(server.port());
    const QList<Feed> feeds = {{site, u"Daily"_s, server.url(u"/slow.xml"_s)},
                               {u"S2B"_s, u"Bravo"_s, server.url(u"/bravo.xml"_s)},
                               {u"S3C"_s, u"Charlie"_s, server.url(u"/charlie.xml"_s)},
                               {u"S4D"_s, u"Delta"_s, local}};
    for (const Feed &feed : feeds.mid(1))
        world.addSubscription(feed.siteId, feed.title);
    world.controller.buildTree();
    // The first feed arrives slowly: the two after it complete before it does.
    // Each feed keeps its subscription's title, which names it in the log.
    const auto body = [](const QString &title) {
        // Only the channel title holds Daily, so each body carries its own title.
        return QByteArray(kFeedBody).replace("Daily", title.toUtf8());
    };
    // The slow route makes the first download finish after the two started beside it.
    server.route(u"/slow.xml"_s,
                 HttpTestServer::slow(body(u"Daily"_s), 8, std::chrono::milliseconds(15)));
    for (const Feed &feed : feeds.mid(1))
        server.route(u'/' + feed.title.toLower() + u".xml"_s, HttpTestServer::ok(body(feed.title)));
    for (const Feed &feed : feeds) {
        world.subscriptions().setSiteText(feed.siteId, u"RSS URL"_s, feed.url);
        scheduler.QueueSubscriptionUpdate(feed.siteId);
    }
    // With three at once, Daily and Bravo start from one host, Charlie would be that host's third
    // and waits, and Delta starts from its own host.
    scheduler.setDownloadsAtOnce(3);
    scheduler.Check_Download_Queue();
    EXPECT_EQ(logTexts(), QStringList({u"Downloading Daily"_s, u"Downloading Bravo"_s,
                                       u"Downloading Delta"_s}));
    ASSERT_EQ(scheduler.queue().size(), 1);
    EXPECT_EQ(scheduler.queue().first().siteId, u"S3C"_s);

    // The queue tick is called here as it would be; it rests while nothing can start.
    int merges = 0;
    QEventLoop loop;
    // Each merge re-runs the queue tick so Charlie can start once a download from its host has
    // ended; the fourth merge ends the loop.
    QObject::connect(&scheduler, &UpdateScheduler::mergeFinished, &loop, [&] {
        if (++merges == 4)
            loop.quit();
        scheduler.Check_Download_Queue();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(merges, 4);

    QStringList completed;
    // The first word of each completion line is the subscription title, in merge order.
    for (const QString &text : logTexts()) {
        if (text.contains(u" complete ("_s))
            completed << text.section(u' ', 0, 0);
    }
    ASSERT_EQ(completed.size(), 4) << logTexts().join(u'\n').toStdString();
    // Charlie started after a download from its host had ended, and the slow one merged last.
    EXPECT_GT(logTexts().indexOf(u"Downloading Charlie"_s),
              logTexts().indexOf(QRegularExpression(u"^(Bravo|Daily) complete"_s)));
    EXPECT_EQ(completed.last(), u"Daily"_s) << completed.join(u',').toStdString();
    for (const Feed &feed : feeds)
        EXPECT_EQ(world.subscriptions().siteValue(feed.siteId, u"Total Items"_s).toNumber(), 1);
    // With the queue empty, this tick switches the queue timer off.
    scheduler.Check_Download_Queue();
    EXPECT_FALSE(scheduler.isQueueTimerOn());
}
