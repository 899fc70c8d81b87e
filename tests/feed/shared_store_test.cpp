// The window and brindle-cli on one data home: each has its own connection to the store, and
// neither may put a state on the other's renumbered items.
#include "feed/feed_merge.h"
#include "feed/feed_test_support.h"
#include "feed/item_status.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kSite = u"S1X"_s;

// One process's view of the data home: its own store connection, context and tree.
struct Process
{
    explicit Process(const QString &home)
        : store(home + u"/machine.db"_s, home + u"/user.db"_s),
          context(fillAppContext(store, home)), controller(store, context, tree, {})
    {}
    SettingsStore store;
    AppContext context;
    NewsTree tree;
    NewsTreeController controller;
};

class SharedStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<Process>(dir.path());
        NewSubscription subscription;
        subscription.siteId = kSite;
        subscription.groupId = window->context.defaultGroupId;
        subscription.channel[ChannelDetails::Title] = u"Daily"_s;
        window->controller.subscriptions().createSubscription(subscription);
        window->controller.buildTree();
        merge(*window, {u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s, u"t5"_s});
    }

    void merge(Process &process, const QStringList &titles)
    {
        QList<QStringList> items;
        for (const QString &title : titles)
            items << QStringList{title, u"http://example.org/"_s + title, title};
        const QString path = writeFeed(dir.filePath(u"feed.xml"_s), u"Daily"_s, items);
        ASSERT_TRUE(MERGE_News_File(process.controller, path, kSite, false));
    }

    void markRead(Process &process, const QString &title)
    {
        NewsNode *subscription = process.tree.subscription(kSite);
        for (int row = 0; row < process.tree.childCount(subscription); ++row) {
            NewsNode *item = process.tree.child(subscription, row);
            if (item->text() == title)
                process.tree.setSelected(item);
        }
        ASSERT_EQ(process.tree.selected()->text(), title);
        process.controller.MARK_Read_Status(true);
    }

    // The titles of the stored items that are read, in stored order.
    QStringList readTitles(Process &process)
    {
        SubscriptionStore &subscriptions = process.controller.subscriptions();
        QStringList titles;
        const qint32 count = subscriptions.siteValue(kSite, u"Total Items"_s).toNumber();
        for (int n = 1; n <= count; ++n) {
            if (!subscriptions.itemValue(kSite, n, u"Tag"_s).toText().contains(status::unread()))
                titles << subscriptions.itemValue(kSite, n, u"Title"_s).toText();
        }
        return titles;
    }

    QTemporaryDir dir;
    std::unique_ptr<Process> window;
};

} // namespace

// The window read t5 and t4; the command line then merged three new items on top, which moved
// them to numbers 8 and 7. The window's next update used to hand its old number 5 and 4 states
// to the items that now had those numbers.
TEST_F(SharedStoreTest, AnUpdateAfterAnotherProcessMergedKeepsTheReadMarksOnTheirItems)
{
    markRead(*window, u"t5"_s);
    markRead(*window, u"t4"_s);
    {
        Process cli(dir.path());
        cli.controller.buildTree();
        merge(cli, {u"n1"_s, u"n2"_s, u"n3"_s, u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s, u"t5"_s});
        EXPECT_EQ(readTitles(cli), (QStringList{u"t4"_s, u"t5"_s}));
    }
    merge(*window,
          {u"n0"_s, u"n1"_s, u"n2"_s, u"n3"_s, u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s, u"t5"_s});
    EXPECT_EQ(readTitles(*window), (QStringList{u"t4"_s, u"t5"_s}));
    // The tree shows what the store holds.
    EXPECT_EQ(window->tree.item(kSite, 9)->text(), u"t5"_s);
    EXPECT_FALSE(window->tree.item(kSite, 9)->tag().contains(status::unread()));
}

// A mark on the node the user selected reaches that item, whatever number it has now; and a
// subscription added by the other process appears in the window's tree.
TEST_F(SharedStoreTest, AMarkAfterAnotherProcessMergedReachesTheSelectedItem)
{
    NewsNode *t2 = window->tree.item(kSite, 2);
    ASSERT_EQ(t2->text(), u"t2"_s);
    window->tree.setSelected(t2);
    {
        Process cli(dir.path());
        cli.controller.buildTree();
        merge(cli, {u"n1"_s, u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s, u"t5"_s});
        NewSubscription added;
        added.siteId = u"S2X"_s;
        added.groupId = cli.context.defaultGroupId;
        added.channel[ChannelDetails::Title] = u"Added elsewhere"_s;
        cli.controller.subscriptions().createSubscription(added);
    }
    window->controller.MARK_Read_Status(true);
    EXPECT_EQ(readTitles(*window), QStringList{u"t2"_s});
    ASSERT_NE(window->tree.subscription(u"S2X"_s), nullptr);
    EXPECT_EQ(window->tree.selected()->text(), u"t2"_s);
    // Nothing changed since: nothing is read again.
    EXPECT_FALSE(window->controller.syncWithStore());
}

// A subscription imported elsewhere into a new group never showed in the window: the group had
// no node to hang it on. Groups made and deleted elsewhere show, and go, too.
TEST_F(SharedStoreTest, GroupsMadeAndDeletedElsewhereShowInTheWindow)
{
    QString groupId;
    {
        Process cli(dir.path());
        cli.controller.buildTree();
        SubscriptionStore &subscriptions = cli.controller.subscriptions();
        groupId = subscriptions.createGroup(u"Imported"_s, QString(), false,
                                            QDateTime(QDate(2026, 12, 13), QTime(19, 0)));
        NewSubscription added;
        added.siteId = u"S2X"_s;
        added.groupId = groupId;
        added.channel[ChannelDetails::Title] = u"Added elsewhere"_s;
        subscriptions.createSubscription(added);
    }
    EXPECT_TRUE(window->controller.syncWithStore());
    const NewsNode *group = window->tree.group(groupId);
    ASSERT_NE(group, nullptr);
    const NewsNode *added = window->tree.subscription(u"S2X"_s);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent(), group);

    {
        Process cli(dir.path());
        cli.controller.buildTree();
        SubscriptionStore &subscriptions = cli.controller.subscriptions();
        subscriptions.Remove_Subscription(u"S2X"_s);
        subscriptions.Remove_Group(groupId);
    }
    EXPECT_TRUE(window->controller.syncWithStore());
    EXPECT_EQ(window->tree.subscription(u"S2X"_s), nullptr);
    EXPECT_EQ(window->tree.group(groupId), nullptr);
    EXPECT_NE(window->tree.subscription(kSite), nullptr);
}
