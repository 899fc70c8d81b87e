/*
 * Tests how MERGE_News_File folds a written feed file into one subscription's stored items and
 * tree nodes. Each test writes a feed with writeFeed, merges it, then checks stored titles and
 * tags, the tree nodes and the alerts recorded by world.desktop. SetUp registers the subscription
 * and builds the tree before any merge, so tree lookups by site and item number work from the
 * first merge on. Every merge writes the same path, so each call replaces the file the previous
 * one read.
 */
#include "feed/feed_merge.h"
#include "feed_test_support.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

class FeedMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The subscription is named "Daily", which is why alert texts and the tree label start
        // with that word.
        world.addSubscription(site, u"Daily"_s);
        world.controller.buildTree();
    }

    // channelTitle defaults to the subscription's name, so only a test that passes another title
    // changes the stored channel title.
    void merge(const QList<QStringList> &items, bool alertsOn = true,
               const QString &channelTitle = u"Daily"_s)
    {
        const QString path = world.context.customFolder + site + u"/news.xml"_s;
        writeFeed(path, channelTitle, items);
        MERGE_News_File(world.controller, path, site, alertsOn);
    }

    QStringList storedTitles()
    {
        QStringList titles;
        // Only items 1 to "Total Items" are read, so entries stored past the count never show up
        // here.
        const qint32 count = world.subscriptions().siteValue(site, u"Total Items"_s).toNumber();
        for (int n = 1; n <= count; ++n)
            titles << world.itemValue(site, n, u"Title"_s);
        return titles;
    }

    QString tag(int n) { return world.itemValue(site, n, u"Tag"_s); }

    // MARK_Read_Status works on the tree's selection, so the node must be selected before the
    // call.
    void markRead(int n)
    {
        world.tree.setSelected(world.tree.item(site, n));
        world.controller.MARK_Read_Status(true);
    }

    FeedWorld world;
    const QString site = u"S1X"_s;
};

// Each entry is title, link and id, all derived from the title, so two equal titles give two
// identical entries.
QList<QStringList> items(const QStringList &titles)
{
    QList<QStringList> out;
    for (const QString &title : titles)
        out << QStringList{title, u"http://example.org/"_s + title, u"id-"_s + title};
    return out;
}

} // namespace

TEST_F(FeedMerge, FirstMergeStoresEverythingAsNew)
{
    merge(items({u"a"_s, u"b"_s, u"c"_s}), false);
    EXPECT_EQ(storedTitles(), QStringList({u"a"_s, u"b"_s, u"c"_s}));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(tag(n), u"<NEW><UNREAD>"_s);
        EXPECT_EQ(world.tree.item(site, n)->tag(), u"<NEW><UNREAD>"_s);
        EXPECT_EQ(world.tree.item(site, n)->imageKey(), u"item_new"_s);
    }
    EXPECT_EQ(world.itemValue(site, 2, u"Link"_s), u"http://example.org/b"_s);
    EXPECT_EQ(world.itemValue(site, 2, u"Description"_s), u"About b"_s);
    // The label counts come from the merge: three new items that are unread too, out of three in
    // total.
    EXPECT_EQ(world.tree.subscription(site)->text(), u"Daily (3 New, 3 Unread, 3 Total)"_s);
    EXPECT_TRUE(world.desktop.alerts.empty()); // alerts off, as after adding a subscription
}

TEST_F(FeedMerge, AlertsNameTheNewItems)
{
    world.desktop.inTray = true;
    merge(items({u"a"_s}));
    ASSERT_EQ(world.desktop.alerts.size(), 1u);
    EXPECT_EQ(world.desktop.alerts[0].message, u"Daily\r\nhas 1 new item."_s);
    EXPECT_EQ(world.desktop.alerts[0].title,
              world.context.programName + u' ' + world.context.versionText);
    EXPECT_EQ(world.desktop.alerts[0].seconds, 20);
    EXPECT_EQ(world.desktop.blinks, 1);

    // c and b arrive, and a is known but was never read. The message counts 3, so still-new known
    // items are counted with the arrivals.
    merge(items({u"c"_s, u"b"_s, u"a"_s}));
    ASSERT_EQ(world.desktop.alerts.size(), 2u);
    EXPECT_EQ(world.desktop.alerts[1].message, u"Daily\r\nhas 3 new items."_s);

    // "Show Alert" = 1: only while the window is minimised or hidden.
    world.setOption(u"Show Alert"_s, 1);
    // With "Show Alert" at 1 and the window neither minimised nor hidden, this merge adds no
    // alert.
    merge(items({u"d"_s, u"c"_s}));
    EXPECT_EQ(world.desktop.alerts.size(), 2u);
    world.desktop.minimised = true;
    merge(items({u"e"_s, u"d"_s}));
    EXPECT_EQ(world.desktop.alerts.size(), 3u);
}

TEST_F(FeedMerge, NothingNewWritesOnlyTheChannel)
{
    merge(items({u"a"_s, u"b"_s}), false);
    markRead(1);
    markRead(2);
    // The store is changed behind the merge's back: an untouched store keeps it.
    world.subscriptions().setItemText(site, 1, u"Description"_s, u"kept"_s);
    // The item list matches the stored one and both items are read, so only the channel title is
    // written. The changed description must survive.
    merge(items({u"a"_s, u"b"_s}), true, u"Renamed"_s);
    EXPECT_EQ(world.itemValue(site, 1, u"Description"_s), u"kept"_s);
    EXPECT_EQ(tag(1), u"<READ>"_s);
    EXPECT_TRUE(world.desktop.alerts.empty());
    EXPECT_EQ(world.subscriptions().siteValue(site, u"CHANNEL Title"_s).toText(), u"Renamed"_s);
}

TEST_F(FeedMerge, KnownItemsKeepTheirStateUnderNewNumbers)
{
    merge(items({u"a"_s, u"b"_s, u"c"_s}), false);
    markRead(2);
    // Every known item moves down one number. Read b, now number 3, keeps <READ> and loses bold.
    // The alert counts new, a and c.
    merge(items({u"new"_s, u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(storedTitles(), QStringList({u"new"_s, u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(tag(1), u"<NEW><UNREAD>"_s);
    EXPECT_EQ(tag(2), u"<NEW><UNREAD>"_s);
    EXPECT_EQ(tag(3), u"<READ>"_s);
    EXPECT_FALSE(world.tree.item(site, 3)->isBold());
    ASSERT_EQ(world.desktop.alerts.size(), 1u);
    EXPECT_EQ(world.desktop.alerts[0].message, u"Daily\r\nhas 3 new items."_s);

    // Still-new items come through a merge without a new arrival: rewritten, no alert.
    merge(items({u"new"_s, u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(world.desktop.alerts.size(), 1u);
    EXPECT_EQ(tag(1), u"<NEW><UNREAD>"_s);
}

TEST_F(FeedMerge, EditedTitleIsANewItemAndTheFeedCanShrink)
{
    QStringList twenty;
    for (int n = 1; n <= 20; ++n)
        twenty << u"item %1"_s.arg(n);
    // Twenty items, all then read. The next file keeps the first fifteen, with the fifth retitled.
    merge(items(twenty), false);
    for (int n = 1; n <= 20; ++n)
        markRead(n);
    QStringList fifteen = twenty.mid(0, 15);
    fifteen[4] = u"item 5 (updated)"_s;
    merge(items(fifteen));
    EXPECT_EQ(storedTitles(), fifteen);
    // Only the changed title makes item 5 a new item, since the link and id follow the title too.
    EXPECT_EQ(tag(5), u"<NEW><UNREAD>"_s);
    EXPECT_EQ(tag(4), u"<READ>"_s);
    EXPECT_TRUE(world.itemValue(site, 16, u"Title"_s).isEmpty());
    int stored = 0;
    // Counts the entries really in the store, not the count field, to prove items 16 to 20 were
    // removed.
    world.subscriptions().items().visitTitlesAndTags(
        site, [&stored](int, CompactText &&, const StoreValue &) { ++stored; });
    EXPECT_EQ(stored, 15) << "the items past the count are gone";
    EXPECT_EQ(world.tree.subscription(site)->childCount(), 15);
}

TEST_F(FeedMerge, DuplicatesHandOverStateToTheFirstEqualEntry)
{
    merge(items({u"a"_s, u"b"_s}), false);
    markRead(1);
    // Known a, which was read, is found twice. The first copy at number 2 takes <READ>, the second
    // stays new.
    merge(items({u"x"_s, u"a"_s, u"a"_s}));
    EXPECT_EQ(tag(2), u"<READ>"_s);
    EXPECT_EQ(tag(3), u"<NEW><UNREAD>"_s);
}

TEST_F(FeedMerge, FilesWithoutItemsChangeNothing)
{
    merge(items({u"a"_s}), false);
    const QString path = world.context.customFolder + site + u"/news.xml"_s;
    // These texts give no complete item: a channel only, an item without its end tag, an
    // entry-based feed, and empty text. The channel title is not rewritten either.
    for (const QString &text :
         {u"<rss><channel><title>Other</title></channel></rss>"_s,
          u"<rss><channel><title>Other</title><item><title>b</title></channel></rss>"_s,
          u"<feed><title>Other</title><entry><title>b</title></entry></feed>"_s, QString()}) {
        SCOPED_TRACE(text.toStdString());
        WriteTextFile(path, text);
        MERGE_News_File(world.controller, path, site, true);
        EXPECT_EQ(storedTitles(), QStringList{u"a"_s});
        EXPECT_EQ(world.subscriptions().siteValue(site, u"CHANNEL Title"_s).toText(), u"Daily"_s);
    }
    // A missing file also leaves the store as it was.
    MERGE_News_File(world.controller, world.home.filePath(u"missing.xml"_s), site, true);
    EXPECT_EQ(storedTitles(), QStringList{u"a"_s});
}

TEST_F(FeedMerge, ExpandsWhenAsked)
{
    world.setOption(u"Auto Expand New"_s, 1);
    world.setOption(u"Expand New Group"_s, 2); // only 1 counts
    merge(items({u"a"_s}));
    EXPECT_TRUE(world.tree.subscription(site)->isExpanded());
    // Only the subscription's own node expands, not its parent.
    EXPECT_FALSE(world.tree.subscription(site)->parent()->isExpanded());
}
