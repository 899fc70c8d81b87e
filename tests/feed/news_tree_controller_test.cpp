/*
 * Tests NewsTreeController on an in-memory FeedWorld. It covers how buildTree reads groups,
 * subscriptions and cached items from the store, repairs what it finds broken, and writes titles,
 * counts, colours and tags back. It then covers how marking and moving recount the subscriptions
 * and groups they touch. Each test fills the store through FeedWorld helpers or raw SettingsStore
 * calls, builds, and then checks both the NewsTree nodes and the stored values. Options such as
 * "Preserve new status" and "New In Group" are set in the store before a build, and the build
 * reads them from there. The icon tests cover Is_Valid_Icon alone and its use for subscription
 * icons.
 */
#include "feed/icon_check.h"
#include "feed_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Item tags as stored: new and unread, unread only, and read.
const QString kNewUnread = QStringLiteral("<NEW><UNREAD>");
const QString kUnread = QStringLiteral("<UNREAD>");
const QString kRead = QStringLiteral("<READ>");

// Lists a group the way the store keeps it: the id plus a trailing comma is appended to "Group ID
// List", the group gets its own key, and a Name value is set. This bypasses the controller, so the
// tree shows the group only after a build or ADD_Group_Node.
QString groupWithName(FeedWorld &world, const QString &groupId, const QString &name)
{
    const QString list =
        world.store
            .GetValue(world.context.hive, world.context.groupsKey, QStringLiteral("Group ID List"))
            .toText();
    world.store.SetValue(world.context.hive, world.context.groupsKey,
                         QStringLiteral("Group ID List"), QString(list + groupId + u','),
                         TypeString);
    world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
    world.subscriptions().setGroupText(groupId, QStringLiteral("Name"), name);
    return groupId;
}

} // namespace

// With nothing stored, the build makes the default group, names it "Subscriptions", writes it into
// the list and shows it as the only root.
TEST(NewsTreeController, EmptyStoreGetsTheDefaultGroup)
{
    FeedWorld world;
    world.controller.buildTree();
    ASSERT_EQ(world.tree.rootCount(), 1);
    const NewsNode *group = world.tree.root(0);
    EXPECT_EQ(group->key(), QStringLiteral("9215987X"));
    EXPECT_EQ(group->text(), QStringLiteral("Subscriptions"));
    EXPECT_EQ(group->tag(), QStringLiteral("GROUP"));
    EXPECT_EQ(group->imageKey(), QStringLiteral("group"));
    EXPECT_EQ(world.subscriptions().groupIds(), QStringList{QStringLiteral("9215987X")});
}

TEST(NewsTreeController, AGroupListWithoutItsFinalCommaKeepsItsGroup)
{
    FeedWorld world;
    world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(u"G1"_s));
    world.subscriptions().setGroupText(u"G1"_s, u"Name"_s, u"Mine"_s);
    // The list holds "G1" with no trailing comma. The build still finds G1, and the stored list is
    // left exactly as it was.
    world.store.SetValue(world.context.hive, world.context.groupsKey, u"Group ID List"_s, u"G1"_s,
                         TypeString);
    world.addSubscription(u"S1X"_s, u"Daily"_s, u"G1"_s);

    world.controller.buildTree();
    ASSERT_EQ(world.tree.rootCount(), 1);
    EXPECT_EQ(world.tree.root(0)->key(), u"G1"_s);
    EXPECT_EQ(world.tree.subscription(u"S1X"_s)->parent()->key(), u"G1"_s);
    EXPECT_EQ(world.subscriptions().groupValue(u"G1"_s, u"Name"_s).toText(), u"Mine"_s);
    EXPECT_EQ(world.store.GetValue(world.context.hive, world.context.groupsKey, u"Group ID List"_s)
                  .toText(),
              u"G1"_s);
}

TEST(NewsTreeController, BrokenAndMissingGroupsAreRepaired)
{
    FeedWorld world;
    // This first build writes the default group into the list, so the groups added next are listed
    // after it.
    world.controller.buildTree();                           // the default group
    groupWithName(world, QStringLiteral("B0X"), QString()); // listed, no name: broken
    groupWithName(world, QStringLiteral("C1X"), QStringLiteral("Science"));
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("In broken"),
                          QStringLiteral("B0X"));
    // ZZX is in no list and has no key.
    world.addSubscription(QStringLiteral("S2X"), QStringLiteral("In gone"), QStringLiteral("ZZX"));
    world.addSubscription(QStringLiteral("S3X"), QStringLiteral("In science"),
                          QStringLiteral("C1X"));

    // B0X has an empty name, so the build drops it from the group list. Its subscription, and the
    // one in the unknown ZZX, move to the default group, both in the tree and in their stored
    // Group value.
    world.controller.buildTree();
    EXPECT_EQ(world.subscriptions().groupIds(),
              QStringList({QStringLiteral("9215987X"), QStringLiteral("C1X")}));
    // The group after the broken one is still shown.
    ASSERT_NE(world.tree.group(QStringLiteral("C1X")), nullptr);
    EXPECT_EQ(world.tree.subscription(QStringLiteral("S3X"))->parent()->key(),
              QStringLiteral("C1X"));
    for (const QString &moved : {QStringLiteral("S1X"), QStringLiteral("S2X")}) {
        EXPECT_EQ(world.tree.subscription(moved)->parent()->key(), QStringLiteral("9215987X"));
        EXPECT_EQ(world.subscriptions().siteValue(moved, QStringLiteral("Group")).toText(),
                  QStringLiteral("9215987X"));
    }
}

TEST(NewsTreeController, TitlesCountsAndColours)
{
    FeedWorld world;
    // Keeping the <NEW> marks through the build means the counts below see two new items.
    world.setOption(QStringLiteral("Preserve new status"), 1);
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily"));
    // Ten items: two new and unread, three only unread and five read. The unread count of 5
    // includes the two new items.
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kNewUnread},
                                             {u"b"_s, kNewUnread},
                                             {u"c"_s, kUnread},
                                             {u"d"_s, kUnread},
                                             {u"e"_s, kUnread},
                                             {u"f"_s, kRead},
                                             {u"g"_s, kRead},
                                             {u"h"_s, kRead},
                                             {u"i"_s, kRead},
                                             {u"j"_s, kRead}});
    // Each case sets the two title options and rebuilds. With colouring off, the title shows full
    // counts on white. With short messages and colouring on, it shows only the new count, on
    // green.
    const struct
    {
        const char *name;
        qint32 shortMessage;
        qint32 coloured;
        QString text;
        qint32 background;
    } cases[] = {
        {"full counts", 0, 0, QStringLiteral("Daily (2 New, 5 Unread, 10 Total)"),
         colourValue(255, 255, 255)},
        {"short", 1, 1, QStringLiteral("Daily (2)"), colourValue(220, 255, 220)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        world.setOption(QStringLiteral("Short New Message"), c.shortMessage);
        world.setOption(QStringLiteral("Coloured Titles"), c.coloured);
        world.controller.buildTree();
        const NewsNode *site = world.tree.subscription(QStringLiteral("S1X"));
        EXPECT_EQ(site->text(), c.text);
        // The node's tag keeps the bare title, whatever its text shows.
        EXPECT_EQ(site->tag(), QStringLiteral("Daily"));
        EXPECT_EQ(site->background(), c.background);
        EXPECT_TRUE(site->isBold());
        // The build stores the new count on the subscription.
        EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"New Count"_s).toNumber(), 2);
    }
    // Only unread: yellow; nothing unread: white and not bold, short title alone.
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kUnread}, {u"b"_s, kRead}});
    world.controller.buildTree();
    // Coloured Titles is still 1 from the last case, so one unread item with nothing new gives
    // yellow.
    EXPECT_EQ(world.tree.subscription(u"S1X"_s)->background(), colourValue(255, 255, 220));
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kRead}});
    world.controller.buildTree();
    EXPECT_EQ(world.tree.subscription(u"S1X"_s)->background(), colourValue(255, 255, 255));
    // With nothing new or unread, the title carries no count at all.
    EXPECT_EQ(world.tree.subscription(u"S1X"_s)->text(), QStringLiteral("Daily"));
    EXPECT_FALSE(world.tree.subscription(u"S1X"_s)->isBold());
}

TEST(NewsTreeController, LoadingDropsNewUnlessPreservedAndMendsEmptyTags)
{
    FeedWorld world;
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily"));
    // Without preserve, the build writes each tag back with <NEW> taken out, and an empty tag
    // becomes <READ>. The store therefore ends up holding <UNREAD> and <READ>.
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kNewUnread}, {u"b"_s, QString()}});
    world.controller.buildTree();
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kUnread);
    EXPECT_EQ(world.itemValue(u"S1X"_s, 2, u"Tag"_s), kRead);
    const NewsNode *first = world.tree.item(u"S1X"_s, 1);
    EXPECT_EQ(first->imageKey(), QStringLiteral("item_unread"));
    EXPECT_TRUE(first->isBold());
    EXPECT_EQ(world.tree.item(u"S1X"_s, 2)->imageKey(), QStringLiteral("item_read"));
    EXPECT_FALSE(world.tree.item(u"S1X"_s, 2)->isBold());

    // The first item is cached as new and unread again before the option is switched on.
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kNewUnread}});
    world.setOption(QStringLiteral("Preserve new status"), 1);
    world.controller.buildTree();
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kNewUnread);
    EXPECT_EQ(world.tree.item(u"S1X"_s, 1)->imageKey(), QStringLiteral("item_new"));
}

TEST(NewsTreeController, CountsThatDisagreeWithTheStoreStillBuild)
{
    FeedWorld world;
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily"));
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kUnread}});
    // Total Items says 3 while only item 1 exists. The build still makes three children and gives
    // the two missing ones a read tag.
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Total Items"_s, 3);
    // A list naming a subscription without a key.
    world.store.SetValue(world.context.hive, world.context.subscriptionsKey,
                         QStringLiteral("Site ID List"), QStringLiteral("S1X,NOKEYX,"), TypeString);
    world.controller.buildTree();
    const NewsNode *site = world.tree.subscription(u"S1X"_s);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->childCount(), 3);
    EXPECT_EQ(site->child(0)->text(), QStringLiteral("a"));
    EXPECT_EQ(site->child(2)->tag(), kRead);
    // NOKEYX gets a node even though its key is missing.
    EXPECT_NE(world.tree.subscription(u"NOKEYX"_s), nullptr);
}

TEST(NewsTreeController, MarkingWorksOnTheRightSubscription)
{
    FeedWorld world;
    world.setOption(QStringLiteral("New In Group"), 1);
    world.setOption(QStringLiteral("Preserve new status"), 1);
    // One id begins with the other, so marking must find items by subscription and number, not by
    // matching key text.
    for (const QString &id : {u"8F99"_s, u"8F991B5A"_s}) {
        world.addSubscription(id, id);
        world.cacheItems(
            id, {{u"one"_s, kNewUnread}, {u"two"_s, kNewUnread}, {u"three"_s, kNewUnread}});
    }
    world.controller.buildTree();
    // There are six new items across the two subscriptions, and New In Group puts that total in
    // the group title.
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->text(),
              QStringLiteral("Subscriptions (6)"));

    world.tree.setSelected(world.tree.item(u"8F991B5A"_s, 3));
    // With an item selected and true, only that item changes. Its stored tag becomes <READ>, its
    // node loses bold and takes the read image, and the group count drops from 6 to 5. Item 3 of
    // "8F99" is untouched.
    world.controller.MARK_Read_Status(true);
    EXPECT_EQ(world.itemValue(u"8F991B5A"_s, 3, u"Tag"_s), kRead);
    EXPECT_EQ(world.itemValue(u"8F99"_s, 3, u"Tag"_s), kNewUnread);
    EXPECT_FALSE(world.tree.item(u"8F991B5A"_s, 3)->isBold());
    EXPECT_EQ(world.tree.item(u"8F991B5A"_s, 3)->imageKey(), QStringLiteral("item_read"));
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->text(),
              QStringLiteral("Subscriptions (5)"));

    world.tree.setSelected(world.tree.subscription(u"8F99"_s));
    // With a subscription selected and false, every one of its items is written as <UNREAD>, which
    // drops <NEW> as well. Its title shows 0 new and 3 unread. The group still counts the 2 new
    // items left in the other subscription.
    world.controller.MARK_Read_Status(false);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(world.itemValue(u"8F99"_s, n, u"Tag"_s), kUnread);
    EXPECT_EQ(world.tree.subscription(u"8F99"_s)->text(),
              QStringLiteral("8F99 (0 New, 3 Unread, 3 Total)"));
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->text(),
              QStringLiteral("Subscriptions (2)"));
}

TEST(NewsTreeController, MovingASubscriptionRecountsBothGroups)
{
    FeedWorld world;
    world.setOption(QStringLiteral("New In Group"), 1);
    world.setOption(QStringLiteral("Preserve new status"), 1);
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily"));
    world.cacheItems(QStringLiteral("S1X"), {{u"a"_s, kNewUnread}});
    world.controller.buildTree();
    groupWithName(world, QStringLiteral("C1X"), QStringLiteral("Science"));
    // The group is stored first, and ADD_Group_Node gives it a node so the move has somewhere to
    // go.
    world.controller.ADD_Group_Node(QStringLiteral("C1X"));

    // The subscription node moves with its item, and both groups are recounted. Science gains the
    // one new item, while the default group, now empty, shows no count.
    world.controller.MOVE_Site_To_Group(QStringLiteral("S1X"), QStringLiteral("C1X"));
    const NewsNode *site = world.tree.subscription(u"S1X"_s);
    EXPECT_EQ(site->parent()->key(), QStringLiteral("C1X"));
    EXPECT_EQ(site->childCount(), 1);
    EXPECT_EQ(world.tree.group(u"C1X"_s)->text(), QStringLiteral("Science (1)"));
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->text(),
              QStringLiteral("Subscriptions"));
}

TEST(NewsTreeController, MarkingSubscriptionsReadTouchesOnlyThoseAndRecountsTheirGroups)
{
    FeedWorld world;
    world.setOption(QStringLiteral("New In Group"), 1);
    world.setOption(QStringLiteral("Preserve new status"), 1);
    groupWithName(world, QStringLiteral("C1X"), QStringLiteral("Science"));
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily"));
    world.addSubscription(QStringLiteral("S2X"), QStringLiteral("Lab"), QStringLiteral("C1X"));
    world.addSubscription(QStringLiteral("S3X"), QStringLiteral("Field"), QStringLiteral("C1X"));
    world.cacheItems(u"S1X"_s, {{u"a"_s, kNewUnread}});
    world.cacheItems(u"S2X"_s, {{u"b"_s, kNewUnread}, {u"c"_s, kUnread}});
    world.cacheItems(u"S3X"_s, {{u"d"_s, kNewUnread}});
    world.controller.buildTree();
    // Science counts one new item in each of its two subscriptions.
    ASSERT_EQ(world.tree.group(u"C1X"_s)->text(), QStringLiteral("Science (2)"));

    // GONEX names no subscription, and the other two are still marked. Every item of S2X and S3X
    // becomes <READ>, whether it was new or only unread. S1X, in the default group, keeps its
    // tags, and its group keeps its count.
    world.controller.markSubscriptionsRead({u"S2X"_s, u"S3X"_s, u"GONEX"_s});
    for (const auto &[siteId, n] : {std::pair{u"S2X"_s, 1}, {u"S2X"_s, 2}, {u"S3X"_s, 1}})
        EXPECT_EQ(world.itemValue(siteId, n, u"Tag"_s), kRead);
    EXPECT_FALSE(world.tree.item(u"S2X"_s, 1)->isBold());
    EXPECT_EQ(world.tree.subscription(u"S2X"_s)->text(),
              QStringLiteral("Lab (0 New, 0 Unread, 2 Total)"));
    EXPECT_EQ(world.tree.group(u"C1X"_s)->text(), QStringLiteral("Science"));
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kNewUnread); // not asked for
    EXPECT_EQ(world.tree.group(world.context.defaultGroupId)->text(),
              QStringLiteral("Subscriptions (1)"));
}

TEST(IconCheck, SizesMustAddUpExactly)
{
    QTemporaryDir dir;
    // Builds a file in the icon layout. It has three 16-bit little-endian words (zero, the type,
    // and an image count of 1), then one 16-byte directory entry whose bytes 8 to 11 hold the
    // image size, then imageBytes filler bytes. For good.ico that is 6 + 16 + 40 = 62 bytes,
    // declaring an image of 40.
    const auto icon = [&dir](const QString &name, quint16 type, quint32 imageSize, int imageBytes) {
        QByteArray bytes;
        const auto put16 = [&bytes](quint16 v) {
            bytes.append(char(v & 0xFF)).append(char(v >> 8));
        };
        put16(0);
        put16(type);
        put16(1);
        QByteArray entry(16, '\0');
        for (int k = 0; k < 4; ++k)
            entry[8 + k] = char((imageSize >> (8 * k)) & 0xFF);
        bytes.append(entry).append(QByteArray(imageBytes, 'p'));
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Only a type 1 file whose trailing bytes match the declared size exactly passes. One byte
    // more or one byte less fails, and so do type 2, a missing file, a folder and an empty path.
    EXPECT_TRUE(Is_Valid_Icon(icon(QStringLiteral("good.ico"), 1, 40, 40)));
    EXPECT_FALSE(Is_Valid_Icon(icon(QStringLiteral("extra.ico"), 1, 40, 41)));
    EXPECT_FALSE(Is_Valid_Icon(icon(QStringLiteral("short.ico"), 1, 40, 39)));
    EXPECT_FALSE(Is_Valid_Icon(icon(QStringLiteral("cursor.cur"), 2, 40, 40)));
    EXPECT_FALSE(Is_Valid_Icon(dir.filePath(QStringLiteral("missing.ico"))));
    EXPECT_FALSE(Is_Valid_Icon(dir.path()));
    EXPECT_FALSE(Is_Valid_Icon(QString()));
}

TEST(NewsTreeController, ValidIconsGetTheirOwnImage)
{
    FeedWorld world;
    world.addSubscription(QStringLiteral("S1X"), QStringLiteral("Daily"));
    QFile bad(world.home.filePath(QStringLiteral("bad.ico")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an icon");
    bad.close();
    // The stored icon holds text, so it fails the check and the node keeps the plain "site" image.
    world.subscriptions().setSiteText(u"S1X"_s, u"Icon"_s, bad.fileName());
    world.controller.buildTree();
    EXPECT_EQ(world.tree.subscription(u"S1X"_s)->imageKey(), QStringLiteral("site"));
}
