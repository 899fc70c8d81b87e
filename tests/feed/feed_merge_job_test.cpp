// The merge run in the background: the feed parsed on a worker thread, the store written in
// slices between which the window goes on, the tree changed once the store holds the result.
#include "feed/delete_commands.h"
#include "feed/feed_merge.h"
#include "feed/feed_merge_job.h"
#include "feed/item_status.h"
#include "feed_test_support.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

class AnyAnswer : public QuestionAsker
{
public:
    bool ask(const QString &, const QString &) override { return true; }
    void tell(const QString &, const QString &) override {}
};

QList<QStringList> numberedItems(int first, int count)
{
    QList<QStringList> items;
    for (int k = first; k < first + count; ++k) {
        items << QStringList{u"Story %1"_s.arg(k), u"http://example.org/%1"_s.arg(k),
                             u"g%1"_s.arg(k)};
    }
    return items;
}

class FeedMergeJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.addSubscription(site, u"Daily"_s);
        world.controller.buildTree();
    }

    QString feed(const QList<QStringList> &items)
    {
        const QString path = world.context.customFolder + site + u"/news.xml"_s;
        writeFeed(path, u"Daily"_s, items);
        return path;
    }

    // Starts a merge of the items, one step per slice, and runs the event loop until it ends;
    // between slices, during runs while the merge goes on.
    bool mergeInBackground(const QList<QStringList> &items,
                           const std::function<void()> &during = {})
    {
        FeedMergeJob job(world.controller, feed(items), site, true);
        job.setSliceTime(0);
        bool stored = false;
        QEventLoop loop;
        QObject::connect(&job, &FeedMergeJob::finished, &loop, [&](bool ok) {
            stored = ok;
            loop.quit();
        });
        QTimer between;
        QObject::connect(&between, &QTimer::timeout, [&] {
            ++turns;
            if (during)
                during();
        });
        between.start(0);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        EXPECT_TRUE(job.isDone());
        return stored;
    }

    QString storedTag(int n) { return world.itemValue(site, n, u"Tag"_s); }
    QString storedTitle(int n) { return world.itemValue(site, n, u"Title"_s); }

    FeedWorld world;
    const QString site = u"S1X"_s;
    int turns = 0;
};

} // namespace

TEST_F(FeedMergeJobTest, LeavesWhatTheMergeAtOnceLeaves)
{
    FeedWorld atOnce;
    atOnce.addSubscription(site, u"Daily"_s);
    atOnce.controller.buildTree();
    const QList<QList<QStringList>> history = {numberedItems(0, 40), numberedItems(10, 40),
                                               numberedItems(10, 40), numberedItems(45, 3)};
    for (const QList<QStringList> &items : history) {
        ASSERT_TRUE(mergeInBackground(items));
        const QString path = atOnce.context.customFolder + site + u"/news.xml"_s;
        writeFeed(path, u"Daily"_s, items);
        ASSERT_TRUE(MERGE_News_File(atOnce.controller, path, site, true));
        // Item 3 read in both, so the states carried over differ from item to item.
        for (FeedWorld *each : {&world, &atOnce}) {
            each->tree.setSelected(each->tree.item(site, 3));
            each->controller.MARK_Read_Status(true);
        }
        for (int n = 1; n <= 41; ++n) {
            ASSERT_EQ(world.itemValue(site, n, u"Tag"_s), atOnce.itemValue(site, n, u"Tag"_s));
            ASSERT_EQ(world.itemValue(site, n, u"Description"_s),
                      atOnce.itemValue(site, n, u"Description"_s));
        }
        const NewsNode *mine = world.tree.subscription(site);
        const NewsNode *theirs = atOnce.tree.subscription(site);
        EXPECT_EQ(mine->text(), theirs->text());
        ASSERT_EQ(mine->childCount(), theirs->childCount());
        for (int row = 0; row < mine->childCount(); ++row) {
            EXPECT_EQ(mine->child(row)->text(), theirs->child(row)->text());
            EXPECT_EQ(mine->child(row)->tag(), theirs->child(row)->tag());
            EXPECT_EQ(mine->child(row)->number(), row + 1);
        }
        EXPECT_EQ(world.desktop.alerts.size(), atOnce.desktop.alerts.size());
    }
    EXPECT_GT(turns, 40) << "the event loop ran between the slices";
}

// Marks made while the items are rewritten under new numbers belong to the items marked, not to
// whatever item has the marked number afterwards.
TEST_F(FeedMergeJobTest, MarksMadeDuringTheMergeStayOnTheirItems)
{
    ASSERT_TRUE(mergeInBackground(numberedItems(0, 30)));
    // Ten new items on top: "Story 4", item 5 now, becomes item 15.
    QList<QStringList> next = numberedItems(100, 10) + numberedItems(0, 30);
    bool marked = false;
    ASSERT_TRUE(mergeInBackground(next, [&] {
        if (marked || !world.controller.isRewritingItems(site))
            return;
        marked = true;
        EXPECT_EQ(world.controller.syncItem(site, 5), 0) << "no page while renumbering";
        world.tree.setSelected(world.tree.item(site, 5));
        world.controller.MARK_Read_Status(true);
    }));
    ASSERT_TRUE(marked);
    EXPECT_EQ(storedTitle(15), u"Story 4"_s);
    EXPECT_TRUE(storedTag(15).contains(status::read())) << storedTag(15).toStdString();
    EXPECT_TRUE(storedTag(5).contains(status::unread())) << storedTag(5).toStdString();
    EXPECT_TRUE(world.tree.item(site, 15)->tag().contains(status::read()));
    EXPECT_TRUE(world.tree.item(site, 5)->tag().contains(status::unread()));
}

// A feed far bigger than a slice frees: what is left of the parsed feed goes over many slices,
// each going on where the last one stopped.
TEST_F(FeedMergeJobTest, ABigFeedIsFreedOverManySlices)
{
    ASSERT_TRUE(mergeInBackground(numberedItems(0, 1500)));
    const int turnsBefore = turns;
    ASSERT_TRUE(mergeInBackground(numberedItems(500, 1500)));
    EXPECT_GT(turns - turnsBefore, 6);
    EXPECT_EQ(world.tree.subscription(site)->childCount(), 1500);
    EXPECT_EQ(storedTitle(1), u"Story 500"_s);
    EXPECT_EQ(storedTitle(1500), u"Story 1999"_s);
}

TEST_F(FeedMergeJobTest, ASubscriptionDeletedDuringItsMergeStaysDeleted)
{
    ASSERT_TRUE(mergeInBackground(numberedItems(0, 30)));
    bool deleted = false;
    mergeInBackground(numberedItems(50, 60), [&] {
        if (deleted || !world.controller.isRewritingItems(site))
            return;
        deleted = true;
        world.tree.setSelected(world.tree.subscription(site));
        AnyAnswer yes;
        DELETE_Subscription(world.controller, yes);
    });
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(world.subscriptions().siteIds().contains(site));
    EXPECT_FALSE(world.tree.subscription(site));
    // Nothing written after the deletion: no count, none of the new items.
    EXPECT_TRUE(world.subscriptions().siteValue(site, u"Total Items"_s).isMissing());
    for (const int n : {31, 60})
        EXPECT_TRUE(storedTitle(n).isEmpty()) << n;
}

// A merge at once (the add dialog's) while another writes in the background: each must stay one
// transaction of its own, so the one under way is completed first.
TEST_F(FeedMergeJobTest, AMergeAtOnceCompletesTheOneUnderWayFirst)
{
    const QString other = u"S2X"_s;
    world.addSubscription(other, u"Weekly"_s);
    world.controller.buildTree();
    bool otherStored = false;
    bool backgroundDoneFirst = false;
    ASSERT_TRUE(mergeInBackground(numberedItems(0, 50), [&] {
        if (otherStored || !world.controller.isRewritingItems(site))
            return;
        const QString path = world.context.customFolder + other + u"/news.xml"_s;
        writeFeed(path, u"Weekly"_s, numberedItems(500, 3));
        otherStored = MERGE_News_File(world.controller, path, other, false);
        backgroundDoneFirst = !world.controller.isRewritingItems(site) &&
                              world.tree.subscription(site)->childCount() == 50;
    }));
    EXPECT_TRUE(otherStored);
    EXPECT_TRUE(backgroundDoneFirst);
    EXPECT_EQ(storedTitle(50), u"Story 49"_s);
    EXPECT_EQ(world.itemValue(other, 3, u"Title"_s), u"Story 502"_s);
    EXPECT_EQ(world.tree.subscription(other)->childCount(), 3);
}

// Moving the subscription reads its items back from the store: the merge under way is completed
// first, so the tree does not take half of the new list.
TEST_F(FeedMergeJobTest, MovingTheSubscriptionCompletesItsMergeFirst)
{
    const QString group = world.subscriptions().createGroup(u"Second"_s, QString(), false,
                                                            QDateTime::currentDateTime());
    world.controller.buildTree();
    ASSERT_TRUE(mergeInBackground(numberedItems(0, 20)));
    bool moved = false;
    ASSERT_TRUE(mergeInBackground(numberedItems(100, 30) + numberedItems(0, 20), [&] {
        // Half way through writing the new list.
        if (moved || !world.controller.isRewritingItems(site) || storedTitle(10).isEmpty() ||
            storedTitle(10) != u"Story 109"_s || !storedTitle(30).isEmpty())
            return;
        moved = true;
        world.controller.MOVE_Site_To_Group(site, group);
    }));
    ASSERT_TRUE(moved);
    const NewsNode *node = world.tree.subscription(site);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->parent()->key(), group);
    ASSERT_EQ(node->childCount(), 50);
    EXPECT_EQ(node->child(0)->text(), u"Story 100"_s);
    EXPECT_EQ(node->child(49)->text(), u"Story 19"_s);
    EXPECT_EQ(storedTitle(50), u"Story 19"_s);
    // Tree and store agree on every item's state.
    for (int row = 0; row < node->childCount(); ++row) {
        EXPECT_EQ(status::without(node->child(row)->tag(), status::veryNew()), storedTag(row + 1))
            << row;
    }
}

// The storage switched to the other hive while a merge writes: nothing of it is stored in either
// hive, and the items stay as they were.
TEST_F(FeedMergeJobTest, AMergeWhoseHiveIsSwitchedAwayStoresNothing)
{
    ASSERT_TRUE(mergeInBackground(numberedItems(0, 30)));
    bool switched = false;
    const bool stored = mergeInBackground(numberedItems(15, 30), [&] {
        // Half way through writing the new list.
        if (switched || !world.controller.isRewritingItems(site) || storedTitle(1) != u"Story 15"_s)
            return;
        switched = true;
        switchHive(world.context, world.store, Hive::CurrentUser);
    });
    ASSERT_TRUE(switched);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(world.subscriptions().itemValue(site, 1, u"Title"_s).isMissing());
    switchHive(world.context, world.store, Hive::LocalMachine);
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(storedTitle(n), u"Story %1"_s.arg(n - 1)) << n;
    EXPECT_EQ(world.subscriptions().siteValue(site, u"Total Items"_s).toNumber(), 30);
}

// Completed at once while its feed is still being parsed: the worker is waited for.
TEST_F(FeedMergeJobTest, CompletesAtOnceWhileItsFeedIsParsed)
{
    FeedMergeJob job(world.controller, feed(numberedItems(0, 3000)), site, false);
    QSignalSpy finished(&job, &FeedMergeJob::finished);
    job.start();
    job.completeNow();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(storedTitle(3000), u"Story 2999"_s);
    // The worker's own call back to the job finds it done.
    QTest::qWait(20);
    EXPECT_EQ(finished.size(), 1);
}

// A window merging feed after feed used to let the store's log grow without end: its copier's
// connection had never read the file and so found no log to copy. The log stays within the
// copier's threshold (1000 pages, 4 MiB) plus one merge, and the items reach the file itself.
TEST(StoreLog, StaysSmallWhileMergesGoOnAndTheItemsReachTheFile)
{
    FeedWorld world{FeedWorld::OnFiles{}};
    const QString site = u"S1X"_s;
    world.addSubscription(site, u"Daily"_s);
    world.controller.buildTree();
    const QString machine = world.home.filePath(u"machine.db"_s);
    const QString path = world.context.customFolder + site + u"/news.xml"_s;
    const QString text(2000, u'x'); // each merge writes about 250 KB
    qint64 largestLog = 0;
    for (int round = 0; round < 100; ++round) {
        QList<QStringList> items;
        for (int k = round * 100; k < round * 100 + 100; ++k) {
            items << QStringList{u"Story %1"_s.arg(k), u"http://example.org/%1"_s.arg(k),
                                 u"g%1"_s.arg(k), text};
        }
        writeFeed(path, u"Daily"_s, items);
        ASSERT_TRUE(MERGE_News_File(world.controller, path, site, false));
        // The copy runs on a thread of its own; here it is given the time it has in a window.
        world.store.waitForCheckpoint(world.context.hive);
        largestLog = std::max(largestLog, QFileInfo(machine + u"-wal"_s).size());
    }
    EXPECT_GT(largestLog, 0);
    EXPECT_LT(largestLog, 4 * 1024 * 1024 + 1024 * 1024) << largestLog;

    // The file alone, without its log, holds one of the later merges: with a copy every 4 MiB
    // of log it is a few dozen merges behind at most, never the first ones.
    const QString copy = world.home.filePath(u"copy.db"_s);
    ASSERT_TRUE(QFile::copy(machine, copy));
    SettingsStore alone(copy, SettingsStore::inMemory());
    const QString title =
        alone.items(Hive::LocalMachine).value(site, 1, ItemDetails::Title).toText();
    ASSERT_TRUE(title.startsWith(u"Story "_s)) << title.toStdString();
    EXPECT_GE(title.mid(6).toInt(), 5000) << title.toStdString();
}
