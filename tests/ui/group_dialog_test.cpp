/*
 * Tests the dialog that adds a new group or edits the selected one. The fixture builds the tree
 * from the store's single default group, named "Subscriptions"; open() makes a dialog in the given
 * mode with the matching frame title and a clock fixed to kMoment, so the ids of new groups can be
 * predicted. Edit mode works on the tree's selected group, so tests select one before opening.
 * writeIcon saves a 16 by 16 blue ICO and returns its path, or an empty string if saving failed.
 */
#include "ui/group_dialog.h"

#include "core/crc32.h"
#include "core/file_helpers.h"
#include "feed/feed_test_support.h"
#include "ui/image_list.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// The dialog's clock always returns this moment, so the first id added from it is the CRC32 text
// of its digits, as the Add test expects.
const QDateTime kMoment(QDate(2026, 12, 11), QTime(16, 30, 45));

class GroupDialogTest : public ::testing::Test
{
protected:
    GroupDialogTest()
        : news(world.store, world.context, world.tree,
               {nullptr, nullptr, nullptr, nullptr, &images})
    {}

    void SetUp() override { news.buildTree(); }

    // The frame title is passed in, and each call replaces the dialog held before it.
    void open(GroupDialogMode mode)
    {
        dialog = std::make_unique<GroupDialog>(world.store, world.context, news, images, mode,
                                               mode == GroupDialogMode::Add ? u"Add Group Name"_s
                                                                            : u"Edit Group Name"_s);
        dialog->setClock([] { return kMoment; });
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Tests check the result for emptiness before relying on the icon.
    QString writeIcon(const QString &path)
    {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        return picture.save(path, "ICO") ? path : QString();
    }

    FeedWorld world;
    ImageList images;
    NewsTreeController news;
    std::unique_ptr<GroupDialog> dialog;
};

// While a name is typed, the dialog looks for an icon file of the same name in the system folder's
// Group Icons, and keeps the last one found when the name grows beyond it.
TEST_F(GroupDialogTest, TheIconNamedAfterTheGroupIsTakenOnceFound)
{
    const QString folder = world.context.systemFolder + u"Group Icons"_s;
    QDir().mkpath(folder);
    const QString icon = writeIcon(folder + u"/New.ico"_s);
    ASSERT_FALSE(icon.isEmpty());
    open(GroupDialogMode::Add);
    EXPECT_EQ(dialog->windowTitle(), u"Group Control..."_s);
    EXPECT_EQ(dialog->frame()->title(), u"Add Group Name"_s);
    EXPECT_EQ(dialog->shownIcon(), u"group"_s);
    EXPECT_FALSE(dialog->applyButton()->isEnabled());

    QTest::keyClicks(dialog->nameBox(), u"Ne"_s);
    EXPECT_EQ(dialog->shownIcon(), u"group"_s);
    QTest::keyClicks(dialog->nameBox(), u"w"_s);
    // Only the full name "New" matches New.ico; "Ne" found nothing.
    EXPECT_EQ(dialog->iconPath(), icon);
    EXPECT_EQ(dialog->shownIcon(), icon);
    QTest::keyClicks(dialog->nameBox(), u"s"_s);
    EXPECT_EQ(dialog->iconPath(), icon); // kept for "News"
    EXPECT_TRUE(dialog->applyButton()->isEnabled());

    // Emptying the name disables Apply, and ticking the sort box does not bring it back.
    dialog->nameBox()->clear();
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    // The sort box changes nothing that Apply depends on: without a name there is still nothing to
    // apply.
    QTest::mouseClick(dialog->sortBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog->sortBox()->isChecked());
    EXPECT_FALSE(dialog->applyButton()->isEnabled());

    // Resetting drops the found icon and shows the standard group picture again.
    dialog->resetIcon();
    EXPECT_EQ(dialog->shownIcon(), u"group"_s);
    EXPECT_TRUE(dialog->iconPath().isEmpty());
}

// Two groups are added from the same fixed moment, so the second dialog must still give its group
// an id different from the first.
TEST_F(GroupDialogTest, AddModeCreatesTheGroupAndTwoInOneSecondStayApart)
{
    for (const QString &name : {u"Science"_s, u"Arts"_s}) {
        open(GroupDialogMode::Add);
        QTest::keyClicks(dialog->nameBox(), name);
        QTest::mouseClick(dialog->sortBox(), Qt::LeftButton);
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    }
    // The first id is the CRC32 text of the fixed moment's digits; the second is whatever the last
    // dialog saved, because dialog now holds that one.
    const QString first = StringCRC32(u"111226163045"_s);
    const QString second = dialog->savedGroupId();
    EXPECT_NE(second, first);
    // The new ids are appended after the default group, in the order they were added.
    EXPECT_EQ(world.subscriptions().groupIds(),
              (QStringList{world.context.defaultGroupId, first, second}));
    EXPECT_EQ(world.subscriptions().groupValue(first, u"Name"_s).toText(), u"Science"_s);
    // The sort box was ticked in both dialogs, and is saved as Sort 1.
    EXPECT_EQ(world.subscriptions().groupValue(second, u"Sort"_s).toNumber(), 1);
    ASSERT_NE(world.tree.group(first), nullptr);
    ASSERT_NE(world.tree.group(second), nullptr);
    EXPECT_EQ(world.tree.group(second)->text(), u"Arts"_s);
}

// Edit mode fills the dialog from the selected group and saves back under the same id, adding no
// group.
TEST_F(GroupDialogTest, EditModeShowsAndSavesTheSelectedGroup)
{
    const QString groupId = world.context.defaultGroupId;
    const QString icon = writeIcon(world.home.filePath(u"mine.ico"_s));
    world.subscriptions().setGroupText(groupId, u"Icon"_s, icon);
    // Rebuilt after the icon is stored, so the group node already has its picture under the
    // group's id.
    news.buildTree();
    world.tree.setSelected(world.tree.group(groupId));
    open(GroupDialogMode::Edit);
    EXPECT_EQ(dialog->frame()->title(), u"Edit Group Name"_s);
    EXPECT_EQ(dialog->nameBox()->text(), u"Subscriptions"_s);
    EXPECT_EQ(dialog->iconPath(), icon);
    // The edited group shows the node's picture from the image list, keyed by the group id, not
    // the file path.
    EXPECT_EQ(dialog->shownIcon(), groupId); // the node's own picture
    EXPECT_FALSE(dialog->applyButton()->isEnabled());

    dialog->nameBox()->setText(u"Everything"_s);
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->savedGroupId(), groupId);
    EXPECT_EQ(world.subscriptions().groupValue(groupId, u"Name"_s).toText(), u"Everything"_s);
    EXPECT_EQ(world.subscriptions().groupValue(groupId, u"Icon"_s).toText(), icon);
    // Still only the default group: Edit saved over it.
    EXPECT_EQ(world.subscriptions().groupIds().size(), 1);
    EXPECT_EQ(world.tree.group(groupId)->text(), u"Everything"_s);
    EXPECT_EQ(world.tree.group(groupId)->imageKey(), groupId);
}

// The name box's help differs between adding and editing; in Add mode the cancel button has no
// help text.
TEST_F(GroupDialogTest, HelpTextsFollowTheMode)
{
    const auto hover = [](QWidget *widget) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(widget, &enter);
    };
    open(GroupDialogMode::Add);
    hover(dialog->nameBox());
    EXPECT_TRUE(
        dialog->helpLabel()->text().startsWith(u"Enter the name of the group to create."_s));
    hover(dialog->sortBox());
    EXPECT_EQ(dialog->helpLabel()->text(), u"Sorts the Subscription list within this Group."_s);
    hover(dialog->cancelButton());
    EXPECT_TRUE(dialog->helpLabel()->text().isEmpty());

    // Edit mode needs a selected group, so the default group is selected before the second dialog
    // opens.
    world.tree.setSelected(world.tree.root(0));
    open(GroupDialogMode::Edit);
    hover(dialog->nameBox());
    EXPECT_EQ(dialog->helpLabel()->text(),
              u"Change the group name as it is displayed in the list."_s);
}

} // namespace
