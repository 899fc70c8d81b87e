/*
 * Exercises SubscriptionStore over a SettingsStore whose two hives live in memory, with an
 * AppContext filled from a temporary home folder. The tests cover creating subscriptions, choosing
 * a site's shown title, removing a subscription or a group, and resetting a site's update
 * countdown. The fixture's create helper fills a NewSubscription with a fixed address, icon,
 * default group and channel fields, so a test varies only the id and the title. The number helper
 * reads any site value as a number, so a missing value shows up as 0.
 */
#include "core/file_helpers.h"
#include "core/subscription_store.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// The members are built in declaration order, and that order is needed: fillAppContext reads store
// and home, and SubscriptionStore takes both store and context.
class SubscriptionStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Both hives are in memory, so no test writes a settings file to disk.
    SettingsStore store{SettingsStore::inMemory(), SettingsStore::inMemory()};
    AppContext context = fillAppContext(store, home.path());
    SubscriptionStore subscriptions{store, context};

    // Every subscription made here has the same address and icon and sits in the default group;
    // only siteId and the channel title differ.
    void create(const QString &siteId, const QString &title)
    {
        NewSubscription subscription;
        subscription.siteId = siteId;
        subscription.address = u"http://example.org/feed"_s;
        subscription.groupId = context.defaultGroupId;
        subscription.iconFile = u"/icons/a.ico"_s;
        subscription.channel[ChannelDetails::Title] = title;
        subscription.channel[ChannelDetails::Cloud] = u"cloud"_s;
        subscription.channel[ChannelDetails::ImageDescription] = u"logo"_s;
        subscriptions.createSubscription(subscription);
    }
    // Reading through toNumber turns a missing value into 0. Tests that need to tell missing apart
    // from zero call siteValue directly.
    qint32 number(const QString &siteId, const QString &name)
    {
        return subscriptions.siteValue(siteId, name).toNumber();
    }
};

} // namespace

// The default interval of 45 is written before creation, so the new site's own interval is copied
// from it when the site is created.
TEST_F(SubscriptionStoreTest, CreationWritesEveryValue)
{
    store.SetValue(context.hive, context.rootKey, u"Default Check Interval Minutes"_s, 45,
                   TypeNumber);
    create(u"8F991B5A"_s, u"Daily"_s);
    create(u"9ABX"_s, u"Weekly"_s);
    // The id list keeps creation order, and every id in it is followed by a comma, the last one
    // included.
    EXPECT_EQ(store.GetValue(context.hive, context.subscriptionsKey, u"Site ID List"_s).toText(),
              u"8F991B5A,9ABX,"_s);
    // Site_ID counts from 1: with two sites, index 2 is the second one created.
    EXPECT_EQ(subscriptions.Site_Count(), 2);
    EXPECT_EQ(subscriptions.Site_ID(2), u"9ABX"_s);
    EXPECT_EQ(subscriptions.siteValue(u"8F991B5A"_s, u"RSS URL"_s).toText(),
              u"http://example.org/feed"_s);
    EXPECT_EQ(subscriptions.siteValue(u"8F991B5A"_s, u"Icon"_s).toText(), u"/icons/a.ico"_s);
    // The default group's id is "9215987X"; create puts each site into the default group.
    EXPECT_EQ(subscriptions.siteValue(u"8F991B5A"_s, u"Group"_s).toText(), u"9215987X"_s);
    // Channel fields are stored under names that begin with "CHANNEL ", and the image fields add
    // "IMAGE ".
    EXPECT_EQ(subscriptions.siteValue(u"8F991B5A"_s, u"CHANNEL Cloud"_s).toText(), u"cloud"_s);
    EXPECT_EQ(subscriptions.siteValue(u"8F991B5A"_s, u"CHANNEL IMAGE Description"_s).toText(),
              u"logo"_s);
    // 2 is the mode in which ResetCountdown below uses the default interval; creation writes it
    // together with the 45 copied from the default.
    EXPECT_EQ(number(u"8F991B5A"_s, u"Check Interval Enabled"_s), 2);
    EXPECT_EQ(number(u"8F991B5A"_s, u"Check Interval Minutes"_s), 45);
    for (const QString &name : {u"External Browser"_s, u"Auto Display"_s, u"Daily CC Check"_s})
        EXPECT_EQ(number(u"8F991B5A"_s, name), 2) << name.toStdString();
    // Counters and the countdown are not written at creation. They stay missing rather than zero.
    for (const QString &name :
         {u"Error Count"_s, u"Minutes To Update"_s, u"Total Items"_s, u"New Count"_s})
        EXPECT_TRUE(subscriptions.siteValue(u"8F991B5A"_s, name).isMissing()) << name.toStdString();
}

// The user's title takes precedence over the channel title. An unknown site gives an empty title.
TEST_F(SubscriptionStoreTest, SiteTitlePrefersTheUsersTitle)
{
    create(u"A1X"_s, u"Channel"_s);
    EXPECT_EQ(subscriptions.Site_Title(u"A1X"_s), u"Channel"_s);
    subscriptions.setSiteText(u"A1X"_s, u"USER Title"_s, u"Mine"_s);
    EXPECT_EQ(subscriptions.Site_Title(u"A1X"_s), u"Mine"_s);
    EXPECT_EQ(subscriptions.Site_Title(u"NOPEX"_s), QString());
}

TEST_F(SubscriptionStoreTest, RemovedSubscriptionForgetsItsItems)
{
    // "8F99" is the tail of "A8F99". Removing the shorter id must leave the longer one, both in
    // the id list and in its key.
    create(u"8F99"_s, u"Short"_s);
    create(u"A8F99"_s, u"Long"_s);
    subscriptions.setSiteNumber(u"8F99"_s, u"Total Items"_s, 3);
    // Sets an ETag and a Last-Modified value that the removal must clear.
    subscriptions.setFeedValidators(u"8F99"_s, {u"\"v1\""_s, u"Sun, 13 Dec 2026 06:00:00 GMT"_s});
    // The folder holds one file with an extension and one without; after removal both files are
    // gone.
    QDir().mkpath(context.customFolder + u"8F99"_s);
    WriteTextFile(context.customFolder + u"8F99/news.xml"_s, u"<rss/>"_s);
    WriteTextFile(context.customFolder + u"8F99/noext"_s, u"x"_s);

    // Removal clears the items' count and the validators from the site's values.
    subscriptions.Remove_Subscription(u"8F99"_s);
    EXPECT_EQ(subscriptions.siteIds(), QStringList{u"A8F99"_s});
    EXPECT_TRUE(subscriptions.siteValue(u"8F99"_s, u"Total Items"_s).isMissing());
    // Without its feed file a "not modified" would stand for nothing: the next download is whole.
    for (const QString &name : {u"ETag"_s, u"Last-Modified"_s})
        EXPECT_TRUE(subscriptions.siteValue(u"8F99"_s, name).isMissing()) << name.toStdString();
    // The folder itself is kept, but it is left empty.
    EXPECT_TRUE(QDir(context.customFolder + u"8F99"_s).exists());
    EXPECT_TRUE(QDir(context.customFolder + u"8F99"_s).isEmpty());

    // Subscribing again starts whole even from a key that kept them (a removal the store refused).
    subscriptions.setFeedValidators(u"8F99"_s, {u"\"v1\""_s, QString()});
    // Creating the site again puts it at the end of the id list, after the site that remained.
    create(u"8F99"_s, u"Short again"_s);
    EXPECT_EQ(subscriptions.siteIds(), QStringList({u"A8F99"_s, u"8F99"_s}));
    // Because toNumber reads a missing value as 0, this holds whether the count was cleared or
    // rewritten as zero.
    EXPECT_EQ(number(u"8F99"_s, u"Total Items"_s), 0);
    // Although the key still held an ETag from the line above, creation starts the site with no
    // validators.
    EXPECT_TRUE(subscriptions.feedValidators(u"8F99"_s).isEmpty());
}

TEST_F(SubscriptionStoreTest, RemovedGroupLeavesTheOthersInOrder)
{
    // The group list is written directly, with the same trailing comma as the site list.
    store.SetValue(context.hive, context.groupsKey, u"Group ID List"_s, u"9215987X,A1X,B2X,"_s,
                   TypeString);
    // The group's key must exist before setGroupText, because a write into an absent key does not
    // keep the value.
    store.CreateKey(context.hive, subscriptions.groupKey(u"A1X"_s));
    subscriptions.setGroupText(u"A1X"_s, u"Name"_s, u"Science"_s);
    subscriptions.Remove_Group(u"A1X"_s);
    // Removing the middle group keeps the other two in their order.
    EXPECT_EQ(subscriptions.groupIds(), QStringList({u"9215987X"_s, u"B2X"_s}));
    EXPECT_TRUE(subscriptions.groupValue(u"A1X"_s, u"Name"_s).isMissing());
    // The key is gone after removal, so this write finds no key and the name stays missing.
    subscriptions.setGroupText(u"A1X"_s, u"Name"_s, u"again"_s);
    EXPECT_TRUE(subscriptions.groupValue(u"A1X"_s, u"Name"_s).isMissing()); // key gone
}

TEST_F(SubscriptionStoreTest, ResetCountdown)
{
    create(u"A1X"_s, u"Channel"_s);
    // enabled chooses the mode: 0 is off, 1 uses the site's own minutes and 2 uses the default
    // minutes. before and after use -1 for a missing countdown, and onlyShorten allows only a
    // lower value to replace the current one.
    const struct
    {
        const char *name;
        qint32 enabled;
        qint32 own;
        qint32 defaultMinutes;
        qint32 before; // -1: missing
        bool onlyShorten;
        qint32 after; // -1: missing
    } cases[] = {
        {"off", 0, 30, 60, 12, false, 0},
        {"own interval", 1, 30, 60, 5, false, 30},
        {"own interval clamped", 1, 0, 60, 5, false, 1},
        {"default interval", 2, 30, 60, 5, false, 60},
        {"default off", 2, 30, 0, 5, false, 0},
        {"default clamped", 2, 30, 5000, 5, false, 1440},
        {"shorten above", 1, 30, 0, 50, true, 30},
        {"shorten below", 1, 30, 0, 10, true, 10},
        {"shorten missing", 1, 30, 0, -1, true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row writes all three inputs, so nothing carries over from the row before.
        subscriptions.setSiteNumber(u"A1X"_s, u"Check Interval Enabled"_s, c.enabled);
        subscriptions.setSiteNumber(u"A1X"_s, u"Check Interval Minutes"_s, c.own);
        store.SetValue(context.hive, context.rootKey, u"Default Check Interval Minutes"_s,
                       c.defaultMinutes, TypeNumber);
        // A missing countdown is made by deleting the value, because there is no number that
        // stands for it.
        if (c.before < 0)
            store.DeleteValue(context.hive, subscriptions.siteKey(u"A1X"_s),
                              u"Minutes To Update"_s);
        else
            subscriptions.setSiteNumber(u"A1X"_s, u"Minutes To Update"_s, c.before);
        // In the "off" row the earlier 12 becomes 0, whatever the interval values are.
        subscriptions.ResetCountdown(u"A1X"_s, c.onlyShorten);
        const StoreValue after = subscriptions.siteValue(u"A1X"_s, u"Minutes To Update"_s);
        // Missing has to be checked apart from zero, because toNumber would read a missing
        // countdown as 0.
        if (c.after < 0)
            EXPECT_TRUE(after.isMissing());
        else
            EXPECT_EQ(after.toNumber(), c.after);
    }
}
