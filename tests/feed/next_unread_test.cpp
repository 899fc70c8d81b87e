#include "feed/next_unread.h"
#include "feed_test_support.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

TEST(NextUnread, FollowsTreeOrderAcrossSubscriptionsAndGoesRound)
{
    FeedWorld world;
    world.addSubscription(u"S1X"_s, u"First"_s);
    world.addSubscription(u"S2X"_s, u"Second"_s);
    world.addSubscription(u"S3X"_s, u"Third"_s);
    world.cacheItems(u"S1X"_s, {{u"a"_s, u"<UNREAD>"_s}, {u"b"_s, u"<READ>"_s}});
    world.cacheItems(u"S2X"_s, {{u"c"_s, u"<READ>"_s}});
    world.cacheItems(u"S3X"_s, {{u"d"_s, u"<READ>"_s}, {u"e"_s, u"<NEW><UNREAD>"_s}});
    world.controller.buildTree();
    const NewsTree &tree = world.tree;
    NewsNode *a = tree.item(u"S1X"_s, 1);
    NewsNode *e = tree.item(u"S3X"_s, 2);
    ASSERT_TRUE(a && e);

    EXPECT_EQ(nextUnreadItem(tree, nullptr), a);
    EXPECT_EQ(nextUnreadItem(tree, a), e);                           // past read items and a
    EXPECT_EQ(nextUnreadItem(tree, tree.subscription(u"S2X"_s)), e); // from a subscription
    EXPECT_EQ(nextUnreadItem(tree, e), a);                           // round to the top
    EXPECT_EQ(nextUnreadItem(tree, tree.root(0)), a);                // from the group

    world.controller.setItemTag(a, u"<READ>"_s);
    world.controller.setItemTag(e, u"<READ>"_s);
    EXPECT_EQ(nextUnreadItem(tree, a), nullptr);
}

TEST(NextUnread, GoesRoundTheSubscriptionBeforeLeavingIt)
{
    FeedWorld world;
    world.addSubscription(u"S1X"_s, u"First"_s);
    world.addSubscription(u"S2X"_s, u"Second"_s);
    world.cacheItems(u"S1X"_s,
                     {{u"a"_s, u"<UNREAD>"_s}, {u"b"_s, u"<READ>"_s}, {u"c"_s, u"<UNREAD>"_s}});
    world.cacheItems(u"S2X"_s, {{u"d"_s, u"<UNREAD>"_s}});
    world.controller.buildTree();
    const NewsTree &tree = world.tree;
    NewsNode *a = tree.item(u"S1X"_s, 1);
    NewsNode *b = tree.item(u"S1X"_s, 2);
    NewsNode *c = tree.item(u"S1X"_s, 3);
    NewsNode *d = tree.item(u"S2X"_s, 1);
    ASSERT_TRUE(a && b && c && d);

    EXPECT_EQ(nextUnreadItem(tree, b), c);
    EXPECT_EQ(nextUnreadItem(tree, c), a); // the end passed: back to the earlier unread item
    EXPECT_EQ(nextUnreadItem(tree, a), c);
    world.controller.setItemTag(a, u"<READ>"_s);
    EXPECT_EQ(nextUnreadItem(tree, c), d); // none left here: the next subscription
    EXPECT_EQ(nextUnreadItem(tree, d), c); // and round the whole tree
}
