#include "feed/delete_commands.h"
#include "feed/feed_test_support.h"
#include "feed/popup_menu_state.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;

namespace {

struct Message
{
    QString title;
    QString text;
};

// Answers every question with a fixed answer and records what was asked and told.
class RecordingAsker : public QuestionAsker
{
public:
    explicit RecordingAsker(bool answer) : m_answer(answer) {}
    bool ask(const QString &title, const QString &text) override
    {
        asked.push_back({title, text});
        return m_answer;
    }
    void tell(const QString &title, const QString &text) override { told.push_back({title, text}); }

    std::vector<Message> asked;
    std::vector<Message> told;

private:
    bool m_answer;
};

QString addGroup(FeedWorld &world, const QString &groupId, const QString &name, bool sorted)
{
    const QString listName = QStringLiteral("Group ID List");
    const QString list =
        world.store.GetValue(world.context.hive, world.context.groupsKey, listName).toText();
    world.store.SetValue(world.context.hive, world.context.groupsKey, listName,
                         QString(list + groupId + u','), TypeString);
    world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
    world.subscriptions().setGroupText(groupId, QStringLiteral("Name"), name);
    world.store.SetValue(world.context.hive, world.subscriptions().groupKey(groupId),
                         QStringLiteral("Sort"), sorted ? 1 : 0, TypeNumber);
    return groupId;
}

QStringList childKeys(const NewsNode *node)
{
    QStringList keys;
    for (int row = 0; node && row < node->childCount(); ++row)
        keys << node->child(row)->key();
    return keys;
}

QStringList rootKeys(const NewsTree &tree)
{
    QStringList keys;
    for (int row = 0; row < tree.rootCount(); ++row)
        keys << tree.root(row)->key();
    return keys;
}

// The default group with S1X and S2X, group T1X "Tech" with S3X; S1X has cached items, a new one
// among them, and files in its folder.
struct SubscriptionWorld : FeedWorld
{
    SubscriptionWorld()
    {
        setOption(QStringLiteral("New In Group"), 1);
        setOption(QStringLiteral("Preserve new status"), 1);
        addGroup(*this, QStringLiteral("T1X"), QStringLiteral("Tech"), false);
        addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily News"));
        addSubscription(QStringLiteral("S2X"), QStringLiteral("Weekly"));
        addSubscription(QStringLiteral("S3X"), QStringLiteral("Gadgets"), QStringLiteral("T1X"));
        cacheItems(QStringLiteral("S1X"), {{QStringLiteral("One"), QStringLiteral("<NEW><UNREAD>")},
                                           {QStringLiteral("Two"), QStringLiteral("<READ>")}});
        cacheItems(QStringLiteral("S2X"),
                   {{QStringLiteral("Three"), QStringLiteral("<NEW><UNREAD>")}});
        controller.buildTree();
        folder = context.customFolder + QStringLiteral("S1X");
        WriteTextFile(folder + QStringLiteral("/feed.xml"), QStringLiteral("<rss/>"));
        WriteTextFile(folder + QStringLiteral("/custom.ini"), QStringLiteral("[x]"));
    }

    QString folder;
};

} // namespace

TEST(DeleteSubscription, YesRemovesItFromStoreTreeAndFolder)
{
    SubscriptionWorld world;
    const QString defaultGroup = world.context.defaultGroupId;
    ASSERT_EQ(world.tree.group(defaultGroup)->text(), QStringLiteral("Subscriptions (2)"));
    world.tree.setSelected(world.tree.subscription(QStringLiteral("S1X")));
    RecordingAsker asker(true);

    const DeleteResult result = DELETE_Subscription(world.controller, asker);

    EXPECT_EQ(result.outcome, DeleteOutcome::Deleted);
    EXPECT_TRUE(result.subscriptionsRemain);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].title, QStringLiteral("Delete Subscription..."));
    EXPECT_EQ(asker.asked[0].text,
              QStringLiteral("Are you sure you would like to delete your subscription to "
                             "\"Daily News\"?\r\n\r\nYou cannot undo this option once it has been "
                             "deleted!\r\nYou will need to re-add the feed as a new "
                             "subscription."));
    EXPECT_TRUE(asker.told.empty());

    EXPECT_EQ(world.subscriptions().siteIds(),
              (QStringList{QStringLiteral("S2X"), QStringLiteral("S3X")}));
    EXPECT_TRUE(world.subscriptions()
                    .siteValue(QStringLiteral("S1X"), QStringLiteral("Total Items"))
                    .isMissing());
    EXPECT_FALSE(QFile::exists(world.folder + QStringLiteral("/feed.xml")));
    EXPECT_FALSE(QFile::exists(world.folder + QStringLiteral("/custom.ini")));
    EXPECT_TRUE(QDir(world.folder).exists());

    EXPECT_EQ(world.tree.subscription(QStringLiteral("S1X")), nullptr);
    EXPECT_EQ(world.tree.item(QStringLiteral("S1X"), 1), nullptr);
    EXPECT_EQ(childKeys(world.tree.group(defaultGroup)), QStringList{QStringLiteral("S2X")});
    EXPECT_EQ(world.tree.group(defaultGroup)->text(), QStringLiteral("Subscriptions (1)"));
    EXPECT_EQ(world.tree.selected(), nullptr);
}

TEST(DeleteSubscription, NoChangesNothing)
{
    SubscriptionWorld world;
    world.tree.setSelected(world.tree.subscription(QStringLiteral("S1X")));
    RecordingAsker asker(false);

    const DeleteResult result = DELETE_Subscription(world.controller, asker);

    EXPECT_EQ(result.outcome, DeleteOutcome::Declined);
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(world.subscriptions().siteIds().size(), 3);
    EXPECT_EQ(world.subscriptions()
                  .siteValue(QStringLiteral("S1X"), QStringLiteral("Total Items"))
                  .toNumber(),
              2);
    EXPECT_TRUE(QFile::exists(world.folder + QStringLiteral("/feed.xml")));
    EXPECT_NE(world.tree.item(QStringLiteral("S1X"), 2), nullptr);
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->text(),
              QStringLiteral("Subscriptions (2)"));
}

TEST(DeleteSubscription, LastOneDisablesUpdateAll)
{
    FeedWorld world;
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Only"));
    world.controller.buildTree();
    RecordingAsker asker(true);

    world.tree.setSelected(world.tree.subscription(QStringLiteral("S1X")));
    const DeleteResult result = DELETE_Subscription(world.controller, asker);

    EXPECT_EQ(result.outcome, DeleteOutcome::Deleted);
    EXPECT_FALSE(result.subscriptionsRemain);
    EXPECT_EQ(world.subscriptions().Site_Count(), 0);
    EXPECT_EQ(world.tree.childCount(world.tree.group(world.context.defaultGroupId)), 0);
    const PopupMenuState menu = setUpPopupMenu(initialPopupMenu(), PopupOrigin::emptyTreeSpace(),
                                               result.subscriptionsRemain);
    EXPECT_FALSE(menu.entries[PopupMenuState::UpdateAll].enabled);
}

TEST(DeleteCommands, WrongSelectionAsksNothing)
{
    SubscriptionWorld world;
    NewsNode *group = world.tree.group(QStringLiteral("T1X"));
    NewsNode *subscription = world.tree.subscription(QStringLiteral("S1X"));
    NewsNode *item = world.tree.item(QStringLiteral("S1X"), 1);
    struct Case
    {
        const char *name;
        bool deleteGroup;
        NewsNode *selected;
    };
    const Case cases[] = {{"subscription, nothing selected", false, nullptr},
                          {"subscription, group selected", false, group},
                          {"subscription, item selected", false, item},
                          {"group, nothing selected", true, nullptr},
                          {"group, subscription selected", true, subscription},
                          {"group, item selected", true, item}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world.tree.setSelected(c.selected);
        RecordingAsker asker(true);
        const DeleteResult result = c.deleteGroup ? DELETE_Group(world.controller, asker)
                                                  : DELETE_Subscription(world.controller, asker);
        EXPECT_EQ(result.outcome, DeleteOutcome::NotApplicable);
        EXPECT_TRUE(result.subscriptionsRemain);
        EXPECT_TRUE(asker.asked.empty());
        EXPECT_TRUE(asker.told.empty());
        EXPECT_EQ(world.subscriptions().siteIds().size(), 3);
        EXPECT_EQ(world.subscriptions().groupIds().size(), 2);
        EXPECT_EQ(world.tree.rootCount(), 2);
        EXPECT_NE(world.tree.subscription(QStringLiteral("S1X")), nullptr);
    }
}

TEST(DeleteGroup, MovesItsSubscriptionsToTheDefaultGroupInListOrder)
{
    FeedWorld world;
    const QString defaultGroup = world.context.defaultGroupId;
    world.controller.buildTree(); // lists the default group first
    addGroup(world, QStringLiteral("G1X"), QStringLiteral("Tech"), true);
    addGroup(world, QStringLiteral("G2X"), QStringLiteral("Science"), false);
    addGroup(world, QStringLiteral("G3X"), QStringLiteral("Art"), false);
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Home"));
    // In list order S2X before S4X; the sorted group shows S4X ("Alpha") first.
    world.addSubscription(QStringLiteral("S2X"), QStringLiteral("Zulu"), QStringLiteral("G1X"));
    world.addSubscription(QStringLiteral("S3X"), QStringLiteral("Stars"), QStringLiteral("G2X"));
    world.addSubscription(QStringLiteral("S4X"), QStringLiteral("Alpha"), QStringLiteral("G1X"));
    world.controller.buildTree();
    ASSERT_EQ(childKeys(world.tree.group(QStringLiteral("G1X"))),
              (QStringList{QStringLiteral("S4X"), QStringLiteral("S2X")}));

    world.tree.setSelected(world.tree.group(QStringLiteral("G1X")));
    RecordingAsker asker(true);
    const DeleteResult result = DELETE_Group(world.controller, asker);

    EXPECT_EQ(result.outcome, DeleteOutcome::Deleted);
    EXPECT_TRUE(result.subscriptionsRemain);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].title, QStringLiteral("Delete Group..."));
    EXPECT_EQ(asker.asked[0].text,
              QStringLiteral("Are you sure you would like to delete the \"Tech\" group?\r\n\r\n"
                             "All subscriptions in this group will be moved to the default "
                             "group!"));

    EXPECT_EQ(world.subscriptions().groupIds(),
              (QStringList{defaultGroup, QStringLiteral("G2X"), QStringLiteral("G3X")}));
    EXPECT_TRUE(world.subscriptions()
                    .groupValue(QStringLiteral("G1X"), QStringLiteral("Name"))
                    .isMissing());
    EXPECT_TRUE(world.subscriptions()
                    .groupValue(QStringLiteral("G1X"), QStringLiteral("Sort"))
                    .isMissing());
    for (const char16_t *siteId : {u"S1X", u"S2X", u"S4X"}) {
        SCOPED_TRACE(QString::fromUtf16(siteId).toStdString());
        EXPECT_EQ(world.subscriptions()
                      .siteValue(QString::fromUtf16(siteId), QStringLiteral("Group"))
                      .toText(),
                  defaultGroup);
    }
    EXPECT_EQ(
        world.subscriptions().siteValue(QStringLiteral("S3X"), QStringLiteral("Group")).toText(),
        QStringLiteral("G2X"));
    EXPECT_EQ(world.subscriptions().siteIds().size(), 4);

    EXPECT_EQ(world.tree.group(QStringLiteral("G1X")), nullptr);
    EXPECT_EQ(rootKeys(world.tree),
              (QStringList{defaultGroup, QStringLiteral("G2X"), QStringLiteral("G3X")}));
    EXPECT_EQ(childKeys(world.tree.group(defaultGroup)),
              (QStringList{QStringLiteral("S1X"), QStringLiteral("S2X"), QStringLiteral("S4X")}));
    EXPECT_EQ(childKeys(world.tree.group(QStringLiteral("G2X"))),
              QStringList{QStringLiteral("S3X")});
}

TEST(DeleteGroup, EmptyGroupIsDeletedAndNoKeepsIt)
{
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        SubscriptionWorld world;
        addGroup(world, QStringLiteral("E1X"), QStringLiteral("Empty"), false);
        world.controller.buildTree();
        world.tree.setSelected(world.tree.group(QStringLiteral("E1X")));
        RecordingAsker asker(yes);

        const DeleteResult result = DELETE_Group(world.controller, asker);

        EXPECT_EQ(result.outcome, yes ? DeleteOutcome::Deleted : DeleteOutcome::Declined);
        EXPECT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(world.subscriptions().isGroupListed(QStringLiteral("E1X")), !yes);
        EXPECT_EQ(world.tree.group(QStringLiteral("E1X")) != nullptr, !yes);
        EXPECT_EQ(rootKeys(world.tree).size(), yes ? 2 : 3);
        EXPECT_EQ(childKeys(world.tree.group(QStringLiteral("T1X"))),
                  QStringList{QStringLiteral("S3X")});
    }
}

TEST(DeleteGroup, NoKeepsGroupAndSubscriptions)
{
    SubscriptionWorld world;
    world.tree.setSelected(world.tree.group(QStringLiteral("T1X")));
    RecordingAsker asker(false);

    EXPECT_EQ(DELETE_Group(world.controller, asker).outcome, DeleteOutcome::Declined);
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_TRUE(world.subscriptions().isGroupListed(QStringLiteral("T1X")));
    EXPECT_EQ(
        world.subscriptions().groupValue(QStringLiteral("T1X"), QStringLiteral("Name")).toText(),
        QStringLiteral("Tech"));
    EXPECT_EQ(
        world.subscriptions().siteValue(QStringLiteral("S3X"), QStringLiteral("Group")).toText(),
        QStringLiteral("T1X"));
    EXPECT_EQ(childKeys(world.tree.group(QStringLiteral("T1X"))),
              QStringList{QStringLiteral("S3X")});
}

TEST(DeleteGroup, DefaultGroupIsRefused)
{
    SubscriptionWorld world;
    const QString defaultGroup = world.context.defaultGroupId;
    world.tree.setSelected(world.tree.group(defaultGroup));
    RecordingAsker asker(true);

    const DeleteResult result = DELETE_Group(world.controller, asker);

    EXPECT_EQ(result.outcome, DeleteOutcome::Refused);
    EXPECT_TRUE(asker.asked.empty());
    ASSERT_EQ(asker.told.size(), 1u);
    EXPECT_EQ(asker.told[0].title, QStringLiteral("Delete Group..."));
    EXPECT_EQ(asker.told[0].text,
              QStringLiteral("This is the default group which cannot be deleted.\r\n\r\n"
                             "You can only change the name, the icon & the settings."));
    EXPECT_TRUE(world.subscriptions().isGroupListed(defaultGroup));
    EXPECT_EQ(childKeys(world.tree.group(defaultGroup)),
              (QStringList{QStringLiteral("S1X"), QStringLiteral("S2X")}));
}
