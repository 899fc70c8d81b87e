/*
 * Tests the subscription properties rules and the logic behind the properties dialog. The free
 * functions covered are the three-state option cycle, the interval captions, the cleaning of typed
 * interval text and the change text built by Cfg_List. A fixture builds a FeedWorld with two named
 * groups and one subscription, S1X, sets the program's default interval and builds the news tree.
 * After that it constructs a SubscriptionProperties on the tree. Read_Settings returns the stored
 * site values as SubscriptionEdits. Save_Settings writes edits back to the store, reports an
 * accepted icon to the image recorder, and retitles the tree node and moves it under the chosen
 * group.
 */
#include "feed/subscription_properties.h"

#include "feed/feed_test_support.h"
#include "feed/property_test_support.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

TEST(SubscriptionPropertyRules, AClickCyclesDefaultOnOff)
{
    // The cycle runs 2, 1, 0 and back to 2, matching the test name's order of default, on and off.
    EXPECT_EQ(nextOptionState(2), 1);
    EXPECT_EQ(nextOptionState(1), 0);
    EXPECT_EQ(nextOptionState(0), 2);
    EXPECT_EQ(nextOptionState(7), 2); // a stray stored value starts over at the default
    EXPECT_EQ(nextOptionState(-1), 2);
}

TEST(SubscriptionPropertyRules, IntervalCaptions)
{
    // State 2 with 0 minutes reports auto update disabled, and with 90 it spells 1 hour 30 minutes
    // (90 = 60 + 30). State 1 with 0 minutes still says every Disabled, and state 0 ignores the
    // minutes given.
    const struct
    {
        int state;
        qint32 minutes;
        QString caption;
    } cases[] = {
        {2, 0, u"Default - Auto update disabled"_s},
        {2, 90, u"Default - Auto update news every 1 hour 30 minutes"_s},
        {1, 0, u"User Defined - Auto update news every Disabled"_s},
        {1, 1, u"User Defined - Auto update news every 1 minute"_s},
        {1, 1440, u"User Defined - Auto update news every 24 hours"_s},
        {0, 30, u"Disabled - Manual update required"_s},
    };
    for (const auto &c : cases) {
        // Packs state and minutes into one trace number, for example state 1 with 1440 minutes
        // gives 11440. It stays unique while minutes stay below 10000.
        SCOPED_TRACE(c.state * 10000 + c.minutes);
        EXPECT_EQ(intervalCaption(c.state, c.minutes), c.caption);
    }
}

TEST(SubscriptionPropertyRules, TypedIntervalsAreCleanedAndHeld)
{
    // Only ASCII digits survive, so the minus sign, commas, letters and the Arabic-Indic digit are
    // all dropped. Leading zeros are stripped, an empty result becomes "0" and anything above
    // 1440, including a number too long for an int, is held at 1440. changed is true exactly when
    // the cleaned text differs from what was typed.
    const struct
    {
        QString typed;
        QString text;
        bool changed;
    } cases[] = {
        {u"123"_s, u"123"_s, false},     {u"12a3"_s, u"123"_s, true},
        {u"9999"_s, u"1440"_s, true},    {u"1440"_s, u"1440"_s, false},
        {u""_s, u"0"_s, true},           {u"0"_s, u"0"_s, false},
        {u"00"_s, u"0"_s, true},         {u"-5"_s, u"5"_s, true},
        {u"1,4,4,1"_s, u"1440"_s, true}, {u"99999999999999"_s, u"1440"_s, true},
        {u"x"_s, u"0"_s, true},          {u"\u0663"_s, u"0"_s, true}, // a non-ASCII digit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const CleanedInterval cleaned = cleanIntervalText(c.typed);
        EXPECT_EQ(cleaned.text, c.text);
        EXPECT_EQ(cleaned.changed, c.changed);
    }
}

TEST(SubscriptionPropertyRules, TheChangeTextHoldsTheGroupNameNotItsKey)
{
    // The four states come out as digits in order, followed by the title, the interval text, the
    // group's name "News" rather than its id, and the icon path.
    const OptionStates states{{2, 1, 0, 2}};
    EXPECT_EQ(Cfg_List(states, u"Mine"_s, u"30"_s, u"News"_s, u"/x.ico"_s),
              u"2102Mine30News/x.ico"_s);
}

class SubscriptionPropertiesTest : public ::testing::Test
{
protected:
    // Only the fifth pointer of the controller's set is given, so image calls land in the recorder
    // the tests inspect.
    SubscriptionPropertiesTest()
        : news(world.store, world.context, world.tree,
               {nullptr, nullptr, nullptr, nullptr, &images})
    {}

    void SetUp() override
    {
        // The group list holds the default id and NEWSX, comma separated with a trailing comma.
        // Each listed group gets a key and a name, so groupChoices later yields two entries.
        world.store.SetValue(world.context.hive, world.context.groupsKey, u"Group ID List"_s,
                             QString(world.context.defaultGroupId + u",NEWSX,"_s), TypeString);
        for (const QString &groupId : {world.context.defaultGroupId, u"NEWSX"_s})
            world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
        world.subscriptions().setGroupText(world.context.defaultGroupId, u"Name"_s, u"Main"_s);
        world.subscriptions().setGroupText(u"NEWSX"_s, u"Name"_s, u"News"_s);
        world.addSubscription(u"S1X"_s, u"Channel One"_s);
        // This is the interval Read_Settings reports while the interval state is 2.
        world.setOption(u"Default Check Interval Minutes"_s, 45);
        // The tree is built before any test constructs SubscriptionProperties, so S1X's node
        // already sits under the default group.
        news.buildTree();
    }

    qint32 number(const QString &name)
    {
        return world.subscriptions().siteValue(u"S1X"_s, name).toNumber();
    }
    QString text(const QString &name)
    {
        return world.subscriptions().siteValue(u"S1X"_s, name).toText();
    }

    FeedWorld world;
    RecordingImages images;
    NewsTreeController news;
};

TEST_F(SubscriptionPropertiesTest, ReadsTheStoredValuesAndTheMinutesOfEachState)
{
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Check Interval Minutes"_s, 20);
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Auto Display"_s, 1);
    SubscriptionProperties properties(news, u"S1X"_s);
    const SubscriptionEdits stored = properties.Read_Settings();
    // Index order is External Browser, Auto Display, check interval, Daily CC Check, as the save
    // test's writes show. Only Auto Display was stored, so only index 1 differs from 2.
    EXPECT_EQ(stored.states, (OptionStates{{2, 1, 2, 2}}));
    EXPECT_EQ(stored.intervalMinutes, 45); // the program's default while the state is 2
    EXPECT_EQ(stored.groupId, world.context.defaultGroupId);
    // storedMinutes(1) reads the stored user interval and storedMinutes(0) is always 0 here. A
    // stored 99999 is held at 1440, as typed text is.
    EXPECT_EQ(properties.storedMinutes(1), 20);
    EXPECT_EQ(properties.storedMinutes(0), 0);
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Check Interval Minutes"_s, 99999);
    EXPECT_EQ(properties.storedMinutes(1), 1440);

    const QList<GroupChoice> groups = properties.groupChoices();
    ASSERT_EQ(groups.size(), 2);
    // Entries follow the group list order, so index 1 is NEWSX, listed by name with the group
    // image key.
    EXPECT_EQ(groups[1].name, u"News"_s);
    EXPECT_EQ(groups[1].imageKey, u"group"_s);
}

TEST_F(SubscriptionPropertiesTest, SaveWritesEveryValueAndMovesTheNode)
{
    const QString icon = writeIconShapedFile(world.home.filePath(u"mine.ico"_s));
    // 200 exceeds the new 30-minute interval, so saving must reduce it.
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Minutes To Update"_s, 200);
    SubscriptionProperties properties(news, u"S1X"_s);
    SubscriptionEdits edits;
    edits.states = {{1, 0, 1, 0}};
    edits.intervalMinutes = 30;
    edits.userTitle = u"<b>Mine</b>"_s;
    edits.iconPath = icon;
    edits.groupId = u"NEWSX"_s;
    properties.Save_Settings(edits);

    EXPECT_EQ(number(u"External Browser"_s), 1);
    EXPECT_EQ(number(u"Auto Display"_s), 0);
    EXPECT_EQ(number(u"Check Interval Enabled"_s), 1);
    EXPECT_EQ(number(u"Check Interval Minutes"_s), 30);
    EXPECT_EQ(number(u"Daily CC Check"_s), 0);
    EXPECT_EQ(text(u"USER Title"_s), u"<b>Mine</b>"_s);
    EXPECT_EQ(text(u"Icon"_s), icon);
    EXPECT_EQ(text(u"Group"_s), u"NEWSX"_s);
    EXPECT_EQ(number(u"Minutes To Update"_s), 30); // cut down to the new interval
    // An icon file that reads as an icon is handed to the image list under the site id.
    EXPECT_TRUE(images.calls.contains(u"replace S1X "_s + icon));

    const NewsNode *node = world.tree.subscription(u"S1X"_s);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent()->key(), u"NEWSX"_s);
    EXPECT_EQ(node->tag(), u"<b>Mine</b>"_s);
    EXPECT_TRUE(node->text().startsWith(u"<b>Mine</b> ("_s));
    EXPECT_EQ(node->imageKey(), u"S1X"_s);
    // The node is moved rather than copied, leaving the default group empty.
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->childCount(), 0);
}

TEST_F(SubscriptionPropertiesTest, AnEmptyNameAndABrokenIconFallBackAndTheGroupStays)
{
    world.subscriptions().setSiteText(u"S1X"_s, u"USER Title"_s, u"Old name"_s);
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Check Interval Minutes"_s, 15);
    const QString broken = world.home.filePath(u"broken.ico"_s);
    WriteTextFile(broken, u"not an icon"_s);
    SubscriptionProperties properties(news, u"S1X"_s);
    SubscriptionEdits edits = properties.Read_Settings();
    // Setting the interval state to 2 makes Save_Settings skip the minutes, so the stored 15
    // remains.
    edits.states[intervalOptionIndex] = 2;
    edits.intervalMinutes = 999; // not written: the interval uses the default
    edits.userTitle.clear();
    edits.iconPath = broken;
    properties.Save_Settings(edits);

    // An empty title is stored empty while the node falls back to the subscription's own name. A
    // file that is not an icon is not stored, keeps the plain site image and causes no replace
    // call.
    EXPECT_EQ(text(u"USER Title"_s), QString());
    EXPECT_EQ(text(u"Icon"_s), QString());
    EXPECT_EQ(number(u"Check Interval Minutes"_s), 15);
    EXPECT_EQ(text(u"Group"_s), world.context.defaultGroupId);
    const NewsNode *node = world.tree.subscription(u"S1X"_s);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent()->key(), world.context.defaultGroupId);
    EXPECT_EQ(node->tag(), u"Channel One"_s);
    EXPECT_EQ(node->imageKey(), u"site"_s);
    EXPECT_TRUE(images.calls.filter(u"replace"_s).isEmpty());

    // No group chosen (the stored one has no name, so the list has no entry for it): the
    // subscription stays where it is.
    edits.groupId.clear();
    // An empty groupId keeps the stored group and leaves the node in the tree.
    properties.Save_Settings(edits);
    EXPECT_EQ(text(u"Group"_s), world.context.defaultGroupId);
    EXPECT_NE(world.tree.subscription(u"S1X"_s), nullptr);
}

} // namespace
