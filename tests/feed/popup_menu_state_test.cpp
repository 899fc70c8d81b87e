#include "feed/feed_test_support.h"
#include "feed/popup_menu_state.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;

namespace {

using M = PopupMenuState;
using Place = PopupOrigin::Place;

// A menu left in the opposite state of everything a set-up may write, so that every written
// flag and caption shows.
PopupMenuState scrambled(bool enabled)
{
    PopupMenuState menu = initialPopupMenu();
    auto scramble = [enabled](auto &entries) {
        for (MenuEntry &entry : entries) {
            entry.enabled = enabled;
            entry.caption += QStringLiteral("?");
        }
    };
    scramble(menu.entries);
    scramble(menu.subscriptionMenu);
    scramble(menu.groupMenu);
    scramble(menu.customContentMenu);
    return menu;
}

} // namespace

TEST(PopupMenuState, InitialMenuHasTheFixedPositions)
{
    const PopupMenuState menu = initialPopupMenu();
    QStringList captions;
    for (const MenuEntry &entry : menu.entries) {
        captions << entry.caption;
        EXPECT_TRUE(entry.enabled);
    }
    EXPECT_EQ(captions.join(u'|'),
              QStringLiteral("Mark As Read|Mark As Unread|-|Subscription|Group|Custom Content|-|"
                             "Settings|-|Update ALL Subscriptions|-|Clear Activity Log|-|Help|"
                             "Donate|About|-|Vantory|-|Exit"));
    EXPECT_EQ(menu.subscriptionMenu[M::SubscriptionUpdate].caption,
              QStringLiteral("Update Subscription"));
    EXPECT_EQ(menu.groupMenu[M::GroupDelete].caption, QStringLiteral("Delete"));
    EXPECT_EQ(menu.customContentMenu[M::CheckAll].caption,
              QStringLiteral("Check ALL Subscriptions (Update)"));
}

TEST(PopupMenuState, SetUpForEveryPlace)
{
    struct Case
    {
        const char *name;
        PopupOrigin origin;
        QString mark0, mark1;
        bool mark0On, mark1On, subscriptionOn, groupOn;
        bool subEdit, subDelete, subUpdate, groupEdit, groupDelete;
        QString check;
        bool checkOn;
    };
    const QString plainCheck = QStringLiteral("Check Subscription (Update)");
    const Case cases[] = {
        {"group node",
         {Place::GroupNode, {}, false, false},
         QStringLiteral("Mark as Read"),
         QStringLiteral("Mark as Unread"),
         false,
         false,
         true,
         true,
         false,
         false,
         false,
         true,
         true,
         plainCheck,
         false},
        {"subscription node",
         {Place::SubscriptionNode, QStringLiteral("Daily News"), false, false},
         QStringLiteral("Mark all items in Daily News as Read"),
         QStringLiteral("Mark all items in Daily News as Unread"),
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         false,
         QStringLiteral("Check Daily News (Update)"),
         true},
        {"unread item",
         {Place::ItemNode, {}, true, false},
         QStringLiteral("Mark as Read"),
         QStringLiteral("Mark as Unread"),
         true,
         false,
         true,
         true,
         false,
         false,
         false,
         false,
         false,
         plainCheck,
         false},
        {"read item",
         {Place::ItemNode, {}, false, true},
         QStringLiteral("Mark as Read"),
         QStringLiteral("Mark as Unread"),
         false,
         true,
         true,
         true,
         false,
         false,
         false,
         false,
         false,
         plainCheck,
         false},
        {"empty tree space", PopupOrigin::emptyTreeSpace(), QStringLiteral("Mark As Read"),
         QStringLiteral("Mark As Unread"), false, false, true, true, false, false, false, false,
         false, plainCheck, false},
    };
    for (const Case &c : cases) {
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? " from enabled" : " from disabled"));
            const PopupMenuState menu = setUpPopupMenu(scrambled(before), c.origin, true);
            EXPECT_EQ(menu.entries[M::MarkRead], (MenuEntry{c.mark0, c.mark0On}));
            EXPECT_EQ(menu.entries[M::MarkUnread], (MenuEntry{c.mark1, c.mark1On}));
            EXPECT_EQ(menu.entries[M::Subscription].enabled, c.subscriptionOn);
            EXPECT_EQ(menu.entries[M::Group].enabled, c.groupOn);
            EXPECT_TRUE(menu.subscriptionMenu[M::SubscriptionAdd].enabled);
            EXPECT_EQ(menu.subscriptionMenu[M::SubscriptionEdit].enabled, c.subEdit);
            EXPECT_EQ(menu.subscriptionMenu[M::SubscriptionDelete].enabled, c.subDelete);
            EXPECT_EQ(menu.subscriptionMenu[M::SubscriptionUpdate].enabled, c.subUpdate);
            EXPECT_TRUE(menu.groupMenu[M::GroupAdd].enabled);
            EXPECT_EQ(menu.groupMenu[M::GroupEdit].enabled, c.groupEdit);
            EXPECT_EQ(menu.groupMenu[M::GroupDelete].enabled, c.groupDelete);
            EXPECT_TRUE(menu.customContentMenu[M::CheckWithoutContent].enabled);
            EXPECT_TRUE(menu.customContentMenu[M::CheckAll].enabled);
            EXPECT_EQ(menu.customContentMenu[M::CheckSelected], (MenuEntry{c.check, c.checkOn}));
            // Entries the set-up does not touch keep what they had.
            EXPECT_EQ(menu.entries[M::Settings], scrambled(before).entries[M::Settings]);
            EXPECT_EQ(menu.entries[M::Exit], scrambled(before).entries[M::Exit]);
        }
    }
}

TEST(PopupMenuState, LogListDisablesMarksAndSubMenusAndLeavesTheirEntries)
{
    for (bool before : {false, true}) {
        SCOPED_TRACE(before ? "from enabled" : "from disabled");
        const PopupMenuState current = scrambled(before);
        const PopupMenuState menu = setUpPopupMenu(current, PopupOrigin::logList(), true);
        EXPECT_EQ(menu.entries[M::MarkRead], (MenuEntry{QStringLiteral("Mark As Read"), false}));
        EXPECT_EQ(menu.entries[M::MarkUnread],
                  (MenuEntry{QStringLiteral("Mark As Unread"), false}));
        EXPECT_FALSE(menu.entries[M::Subscription].enabled);
        EXPECT_FALSE(menu.entries[M::Group].enabled);
        EXPECT_TRUE(menu.entries[M::UpdateAll].enabled);
        EXPECT_EQ(menu.entries[M::ClearLog], current.entries[M::ClearLog]);
        for (int i :
             {int(M::SubscriptionEdit), int(M::SubscriptionDelete), int(M::SubscriptionUpdate)})
            EXPECT_EQ(menu.subscriptionMenu[std::size_t(i)],
                      current.subscriptionMenu[std::size_t(i)]);
        EXPECT_EQ(menu.groupMenu[M::GroupEdit], current.groupMenu[M::GroupEdit]);
        EXPECT_EQ(menu.groupMenu[M::GroupDelete], current.groupMenu[M::GroupDelete]);
        EXPECT_EQ(menu.customContentMenu[M::CheckSelected],
                  current.customContentMenu[M::CheckSelected]);
    }
}

TEST(PopupMenuState, UpdateAllFollowsWhetherAnySubscriptionExists)
{
    for (const PopupOrigin &origin :
         {PopupOrigin::emptyTreeSpace(), PopupOrigin::logList(),
          PopupOrigin{Place::SubscriptionNode, QStringLiteral("A"), false, false}}) {
        SCOPED_TRACE(int(origin.place));
        for (bool any : {false, true}) {
            EXPECT_EQ(setUpPopupMenu(scrambled(!any), origin, any).entries[M::UpdateAll],
                      (MenuEntry{QStringLiteral("Update ALL Subscriptions?"), any}));
        }
    }
}

TEST(PopupMenuState, NodesAreClassifiedByTheirTags)
{
    FeedWorld world;
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily News"));
    world.cacheItems(QStringLiteral("S1X"),
                     {{QStringLiteral("One"), QStringLiteral("<NEW><UNREAD>")},
                      {QStringLiteral("Two"), QStringLiteral("<READ>")}});
    world.controller.buildTree();
    const NewsNode *subscription = world.tree.subscription(QStringLiteral("S1X"));
    ASSERT_NE(subscription, nullptr);
    // The shown text carries the new count; the title used is the tag.
    ASSERT_NE(subscription->text(), subscription->tag());

    const PopupOrigin group = PopupOrigin::forNode(world.tree.root(0));
    EXPECT_EQ(group.place, Place::GroupNode);
    const PopupOrigin site = PopupOrigin::forNode(subscription);
    EXPECT_EQ(site.place, Place::SubscriptionNode);
    EXPECT_EQ(site.title, QStringLiteral("Daily News"));
    const PopupOrigin unread = PopupOrigin::forNode(world.tree.item(QStringLiteral("S1X"), 1));
    EXPECT_EQ(unread.place, Place::ItemNode);
    EXPECT_TRUE(unread.unread);
    EXPECT_FALSE(unread.read);
    const PopupOrigin read = PopupOrigin::forNode(world.tree.item(QStringLiteral("S1X"), 2));
    EXPECT_EQ(read.place, Place::ItemNode);
    EXPECT_FALSE(read.unread);
    EXPECT_TRUE(read.read);
    EXPECT_EQ(PopupOrigin::forNode(nullptr).place, Place::EmptyTreeSpace);

    const PopupMenuState menu = setUpPopupMenu(initialPopupMenu(), site, true);
    EXPECT_EQ(menu.customContentMenu[M::CheckSelected].caption,
              QStringLiteral("Check Daily News (Update)"));
}
