/*
 * Tests the group properties logic without its dialog: when Apply is enabled, how a group icon is
 * found by name, and what applyGroupEdits writes in add and edit mode. The fixture runs a second
 * NewsTreeController on the FeedWorld's store, context and tree, given only a RecordingImages
 * sink, so image changes can be checked as recorded text. SetUp builds the tree before each test,
 * so the default group already has a node when edits are applied. Added groups get keys derived
 * from the moment passed in, here the fixed kMoment, which makes the identifiers predictable.
 */
#include "feed/group_properties.h"

#include "core/crc32.h"
#include "feed/feed_test_support.h"
#include "feed/property_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Passed to applyGroupEdits so an added group's key can be checked: the hashed text is this moment
// as day, month, two-digit year, hour, minute and second, which gives "111226163045".
const QDateTime kMoment(QDate(2026, 12, 11), QTime(16, 30, 45));

TEST(GroupPropertyRules, ApplyNeedsAChangeAndAName)
{
    // The snapshot joins the sort flag as a digit, then the name, then the icon path, so false,
    // "News" and no icon give "0News". Apply is enabled only when the current snapshot differs
    // from it and the name is not empty. An unchanged form therefore keeps Apply off, and so does
    // a change that blanks the name.
    const QString snapshot = ChkCFG(false, u"News"_s, QString());
    EXPECT_EQ(snapshot, u"0News"_s);
    EXPECT_FALSE(groupApplyEnabled(snapshot, ChkCFG(false, u"News"_s, QString()), u"News"_s));
    EXPECT_TRUE(groupApplyEnabled(snapshot, ChkCFG(true, u"News"_s, QString()), u"News"_s));
    EXPECT_FALSE(groupApplyEnabled(snapshot, ChkCFG(true, QString(), QString()), QString()));
    EXPECT_TRUE(groupApplyEnabled(snapshot, ChkCFG(false, u"News"_s, u"/a.ico"_s), u"News"_s));
}

class GroupPropertiesTest : public ::testing::Test
{
protected:
    GroupPropertiesTest()
        : news(world.store, world.context, world.tree,
               {nullptr, nullptr, nullptr, nullptr, &images})
    {}

    void SetUp() override { news.buildTree(); }

    QString groupText(const QString &groupId, const QString &name)
    {
        return world.subscriptions().groupValue(groupId, name).toText();
    }

    FeedWorld world;
    RecordingImages images;
    NewsTreeController news;
};

TEST_F(GroupPropertiesTest, TheIconNamedAfterTheGroupIsFoundByTheTrimmedName)
{
    // Only files that pass the icon check count. Broken.ico exists but holds text, so its name
    // finds nothing, just like a name with no file and an empty name.
    const QString folder = groupIconFolder(world.context.systemFolder);
    QDir().mkpath(folder);
    const QString icon = writeIconShapedFile(folder + u"/New.ico"_s);
    WriteTextFile(folder + u"/Broken.ico"_s, u"no icon"_s);
    EXPECT_EQ(groupIconForName(world.context.systemFolder, u"New"_s), icon);
    EXPECT_EQ(groupIconForName(world.context.systemFolder, u"  New "_s), icon);
    EXPECT_EQ(groupIconForName(world.context.systemFolder, u"News"_s), QString());
    EXPECT_EQ(groupIconForName(world.context.systemFolder, u"Broken"_s), QString());
    EXPECT_EQ(groupIconForName(world.context.systemFolder, QString()), QString());
}

TEST_F(GroupPropertiesTest, AddModeMakesTheKeyTheListEntryAndTheNode)
{
    GroupEdits edits;
    edits.name = u" Science "_s;
    edits.sorted = true;
    // The key comes from hashing the moment's text, not the name.
    const QString id = applyGroupEdits(news, GroupDialogMode::Add, QString(), edits, kMoment);
    EXPECT_EQ(id, StringCRC32(u"111226163045"_s));
    EXPECT_EQ(world.subscriptions().groupIds(), (QStringList{world.context.defaultGroupId, id}));
    EXPECT_EQ(groupText(id, u"Name"_s), u" Science "_s); // stored as typed
    EXPECT_EQ(groupText(id, u"Icon"_s), QString());
    EXPECT_EQ(world.subscriptions().groupValue(id, u"Sort"_s).toNumber(), 1);
    const NewsNode *node = world.tree.group(id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(), u" Science "_s);
    // A new group has no icon, so its node uses the shared "group" image.
    EXPECT_EQ(node->imageKey(), u"group"_s);

    // A second group within the same second gets the next second's identifier, a third the
    // one after: no group is lost to a taken key.
    edits.name = u"Arts"_s;
    // Both calls pass the same kMoment, so the step to the following seconds happens inside
    // applyGroupEdits when a key is already taken.
    const QString second = applyGroupEdits(news, GroupDialogMode::Add, QString(), edits, kMoment);
    const QString third = applyGroupEdits(news, GroupDialogMode::Add, QString(), edits, kMoment);
    EXPECT_EQ(second, StringCRC32(u"111226163046"_s));
    EXPECT_EQ(third, StringCRC32(u"111226163047"_s));
    EXPECT_EQ(world.subscriptions().groupIds().size(), 4);
    // Four roots: the default group, Science and both Arts groups.
    EXPECT_EQ(world.tree.rootCount(), 4);
}

TEST_F(GroupPropertiesTest, EditModeWritesTheValuesAndShowsThePlainName)
{
    const QString groupId = world.context.defaultGroupId;
    world.addSubscription(u"S1X"_s, u"Zulu"_s);
    world.addSubscription(u"S2X"_s, u"Alpha"_s);
    news.buildTree();
    // The node gets a counted title, so the test shows two things: readGroupEdits returns the
    // stored plain name, and applying replaces the node's text.
    world.tree.setText(world.tree.group(groupId), u"Subscriptions (3)"_s);
    const QString icon = writeIconShapedFile(world.home.filePath(u"group.ico"_s));

    GroupEdits edits = readGroupEdits(world.subscriptions(), groupId);
    EXPECT_EQ(edits.name, u"Subscriptions"_s);
    edits.name = u"Everything"_s;
    edits.iconPath = icon;
    edits.sorted = true;
    EXPECT_EQ(applyGroupEdits(news, GroupDialogMode::Edit, groupId, edits, kMoment), groupId);
    EXPECT_EQ(groupText(groupId, u"Name"_s), u"Everything"_s);
    EXPECT_EQ(groupText(groupId, u"Icon"_s), icon);
    EXPECT_EQ(world.subscriptions().groupIds().size(), 1);
    const NewsNode *node = world.tree.group(groupId);
    EXPECT_EQ(node->text(), u"Everything"_s);
    // A valid icon makes the node's image key the group id. The image is registered through the
    // sink as a "replace" call carrying the id and the path.
    EXPECT_EQ(node->imageKey(), groupId);
    EXPECT_TRUE(images.calls.contains(u"replace "_s + groupId + u' ' + icon));
    // Sorting was switched on: the subscriptions follow their titles.
    ASSERT_EQ(node->childCount(), 2);
    // "Alpha" (S2X) now comes before "Zulu" (S1X).
    EXPECT_EQ(node->child(0)->key(), u"S2X"_s);

    // A stored icon that is no icon is written back as it was, and the node shows "group".
    WriteTextFile(icon, u"gone bad"_s);
    edits.sorted = false;
    applyGroupEdits(news, GroupDialogMode::Edit, groupId, edits, kMoment);
    EXPECT_EQ(groupText(groupId, u"Icon"_s), icon);
    EXPECT_EQ(node->imageKey(), u"group"_s);
    // Switching sorting off writes 0 back to Sort.
    EXPECT_EQ(world.subscriptions().groupValue(groupId, u"Sort"_s).toNumber(), 0);
}

} // namespace
