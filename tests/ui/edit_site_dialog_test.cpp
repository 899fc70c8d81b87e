/*
 * Tests the subscription properties dialog against a FeedWorld store. SetUp writes three groups,
 * two of them named "News", and one subscription S1X in group NEWSA with a stored link and a
 * 20-minute interval, then builds the tree; open() creates a fresh dialog for S1X whose questions
 * go to a RecordingAsker. Each test drives the ThreeStateBox options, the interval box and bar,
 * the group list, the title and the icon, then checks the widgets and the values Apply or Cancel
 * wrote back to the store. A test that changes stored values before opening must call
 * news.buildTree() again, so the tree matches what the dialog reads.
 */
#include "ui/edit_site_dialog.h"

#include "core/file_helpers.h"
#include "feed/delete_commands.h"
#include "feed/feed_test_support.h"
#include "ui/image_list.h"
#include "ui/page_view_widget.h"
#include "ui/three_state_box.h"
#include "ui/title_panel_widget.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the message boxes: each question is kept as "title|text" and answered with the
// fixed answer, while messages passed to tell are dropped. The answer starts as false, so a test
// that wants a Yes must set it before the question comes.
class RecordingAsker : public QuestionAsker
{
public:
    bool ask(const QString &title, const QString &text) override
    {
        asked << title + u'|' + text;
        return answer;
    }
    void tell(const QString &, const QString &) override {}
    QStringList asked;
    bool answer = false;
};

class EditSiteDialogTest : public ::testing::Test
{
protected:
    // The controller gets the image list in the fifth slot and null in the other four; the dialog
    // and the controller share the same ImageList.
    EditSiteDialogTest()
        : news(world.store, world.context, world.tree,
               {nullptr, nullptr, nullptr, nullptr, &images})
    {}

    void SetUp() override
    {
        // The list is comma-terminated and starts with the default group, followed by NEWSA and
        // NEWSB; each id also gets a key with a Name below, or the group would have no text to
        // show.
        world.store.SetValue(world.context.hive, world.context.groupsKey, u"Group ID List"_s,
                             QString(world.context.defaultGroupId + u",NEWSA,NEWSB,"_s),
                             TypeString);
        // NEWSA and NEWSB share the name "News", so that choosing one for the other can be checked
        // as no change.
        const QStringList names{u"Main"_s, u"News"_s, u"News"_s};
        const QStringList ids{world.context.defaultGroupId, u"NEWSA"_s, u"NEWSB"_s};
        for (int i = 0; i < ids.size(); ++i) {
            world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(ids[i]));
            world.subscriptions().setGroupText(ids[i], u"Name"_s, names[i]);
        }
        // S1X lives in NEWSA, which is why the group list opens on NEWSA; the link fills header
        // box 1, and the 20 minutes are what the interval shows once it turns user defined.
        world.addSubscription(u"S1X"_s, u"Probe Feed"_s, u"NEWSA"_s);
        world.subscriptions().setSiteText(u"S1X"_s, u"CHANNEL Link"_s, u"http://example.org/"_s);
        world.subscriptions().setSiteNumber(u"S1X"_s, u"Check Interval Minutes"_s, 20);
        // Rebuilt after the store writes, so the tree has the S1X node the dialog moves and
        // renames on Apply.
        news.buildTree();
    }

    // Each call replaces the dialog held before it, which the unique_ptr destroys; the asker is a
    // fixture member and keeps its recorded questions across opens.
    void open()
    {
        dialog = std::make_unique<EditSiteDialog>(world.store, world.context, news, images,
                                                  u"S1X"_s, &asker);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Index 0 is saved as External Browser, 1 as Auto Display and 2 as the check interval, as the
    // Apply test shows; the count of boxes is subscriptionOptionCount.
    ThreeStateBox *box(int index) const { return dialog->optionBox(index); }
    void click(int index) { QTest::mouseClick(box(index), Qt::LeftButton); }
    // Reads a value stored for S1X and returns it as a number; the Cancel tests use it to tell
    // whether anything was saved.
    qint32 number(const QString &name)
    {
        return world.subscriptions().siteValue(u"S1X"_s, name).toNumber();
    }

    FeedWorld world;
    ImageList images;
    NewsTreeController news;
    RecordingAsker asker;
    std::unique_ptr<EditSiteDialog> dialog;
};

// A subscription with no stored options opens with every box at the partial, default state, which
// shows the default; Apply stays disabled until something differs from what was opened.
TEST_F(EditSiteDialogTest, ANewSubscriptionShowsEveryOptionAtItsDefault)
{
    open();
    EXPECT_EQ(dialog->windowTitle(), u"Subscription Properties For Probe Feed..."_s);
    EXPECT_EQ(dialog->optionsFrame()->title(), u"Options for Probe Feed"_s);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (int i = 0; i < subscriptionOptionCount; ++i)
        EXPECT_EQ(box(i)->checkState(), Qt::PartiallyChecked) << i;
    // The interval box and bar only come to life once the interval option is user defined; while
    // it is default with auto update disabled they read 0.
    EXPECT_FALSE(dialog->intervalBox()->isEnabled());
    EXPECT_FALSE(dialog->intervalBar()->isEnabled());
    EXPECT_EQ(dialog->intervalBox()->text(), u"0"_s);
    EXPECT_EQ(box(2)->text(), u"Default - Auto update disabled"_s);
    EXPECT_EQ(dialog->channelTitleLabel()->text(), u"Probe Feed"_s);
    EXPECT_EQ(dialog->groupBox()->currentData().toString(), u"NEWSA"_s);
    EXPECT_EQ(dialog->shownIcon(), u"site"_s);
    EXPECT_EQ(dialog->headerBox(1)->text(), u"http://example.org/"_s);
    EXPECT_EQ(dialog->previewPanel()->titleLabel()->text(), u"Probe Feed"_s);
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->focusWidget(), dialog->userTitleBox());
}

// One click moves a box from default to on, a second to off and a third back to default; Apply
// follows whether the dialog differs from the state it opened in, not whether anything was
// clicked.
TEST_F(EditSiteDialogTest, ClicksCycleTheOptionsAndOnlyCompletedClicksCount)
{
    open();
    click(0);
    EXPECT_EQ(box(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
    click(0);
    EXPECT_EQ(box(0)->checkState(), Qt::Unchecked);
    click(0);
    EXPECT_EQ(box(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(dialog->applyButton()->isEnabled()); // back where it started

    // Pressed on the box, released outside it: nothing happens.
    QTest::mousePress(box(1), Qt::LeftButton, {}, box(1)->rect().center());
    // The release lands outside the box, so the press does not count as a click and the box keeps
    // its state.
    QTest::mouseRelease(box(1), Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_EQ(box(1)->checkState(), Qt::PartiallyChecked);
    // state() numbers the three states: 2 for default (partially checked), 1 for on and 0 for off,
    // the same numbers the store gets.
    EXPECT_EQ(box(1)->state(), 2);
    EXPECT_FALSE(dialog->applyButton()->isEnabled());

    // Space runs the same cycle, and Apply sees it.
    box(3)->setFocus();
    QTest::keyClick(box(3), Qt::Key_Space);
    // Space on a focused box takes the same step as a click: default becomes 1, on.
    EXPECT_EQ(box(3)->state(), 1);
    EXPECT_EQ(box(3)->checkState(), Qt::Checked);
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
}

// The interval box holds minutes from 0 to 1440, and its text, the box caption and the inverted
// scroll bar all follow one another.
TEST_F(EditSiteDialogTest, TheIntervalTakesDigitsOnlyAndFollowsItsState)
{
    open();
    click(2); // default → user defined: the stored 20 minutes
    EXPECT_EQ(box(2)->state(), 1);
    QLineEdit *interval = dialog->intervalBox();
    EXPECT_TRUE(interval->isEnabled());
    EXPECT_EQ(interval->text(), u"20"_s);
    EXPECT_EQ(box(2)->text(), u"User Defined - Auto update news every 20 minutes"_s);

    interval->clear();
    EXPECT_EQ(interval->text(), u"0"_s); // an empty box reads 0
    interval->selectAll();
    // The letter is refused and the digits kept, so the box holds 123: 123 minutes read as 2 hours
    // 3 minutes in the caption.
    QTest::keyClicks(interval, u"12a3"_s);
    EXPECT_EQ(interval->text(), u"123"_s);
    EXPECT_EQ(box(2)->text(), u"User Defined - Auto update news every 2 hours 3 minutes"_s);
    // The bar runs the other way round from the minutes: its value is 1440 minus the box, so 123
    // minutes give 1317.
    EXPECT_EQ(dialog->intervalBar()->value(), 1440 - 123);
    interval->selectAll();
    // Only four digits are taken, and anything above 1440 is held at 1440.
    QTest::keyClicks(interval, u"99999"_s); // the fifth digit does not fit
    EXPECT_EQ(interval->text(), u"1440"_s);
    interval->setText(u"0"_s);
    // Zero minutes, though user defined, are described as Disabled.
    EXPECT_EQ(box(2)->text(), u"User Defined - Auto update news every Disabled"_s);

    // The scroll bar's up arrow adds a minute.
    dialog->intervalBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(interval->text(), u"1"_s);
    interval->setText(u"300"_s);

    // Turning the interval off clears the box to 0 and locks it.
    click(2); // off
    EXPECT_EQ(interval->text(), u"0"_s);
    EXPECT_FALSE(interval->isEnabled());
    EXPECT_EQ(box(2)->text(), u"Disabled - Manual update required"_s);
    click(2); // default again
    // The option is changed in the store while the dialog is open, so the next readings show
    // whether the dialog reads the store again.
    world.setOption(u"Default Check Interval Minutes"_s, 90);
    click(2); // user defined: the typed 300 minutes are gone
    // Turning user defined again reads the site's stored 20 minutes; the 300 typed earlier were
    // not kept.
    EXPECT_EQ(interval->text(), u"20"_s);
    click(2);
    // Two clicks go from user defined through off to default, which reads the default interval
    // from the store again: 90 minutes, described as 1 hour 30 minutes.
    click(2); // default: read from the store now
    EXPECT_EQ(interval->text(), u"90"_s);
    EXPECT_EQ(box(2)->text(), u"Default - Auto update news every 1 hour 30 minutes"_s);
}

// Three entries, one for each group in SetUp; NEWSB has the same name as the current NEWSA, so
// Apply stays off, while the default group, named "Main", is a real change.
TEST_F(EditSiteDialogTest, AGroupOfTheSameNameIsNoChange)
{
    open();
    QComboBox *groups = dialog->groupBox();
    ASSERT_EQ(groups->count(), 3);
    groups->setCurrentIndex(groups->findData(u"NEWSB"_s));
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    groups->setCurrentIndex(groups->findData(world.context.defaultGroupId));
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
}

// The icon is written as a real 16 by 16 ICO so the dialog accepts it, and a user title is stored
// and the tree rebuilt, so that clearing the title is itself a change Apply must save.
TEST_F(EditSiteDialogTest, ApplySavesTheValuesAndMovesTheNode)
{
    const QString iconFile = world.home.filePath(u"red.ico"_s);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(iconFile, "ICO"));
    world.subscriptions().setSiteText(u"S1X"_s, u"USER Title"_s, u"Old"_s);
    news.buildTree();
    open();

    click(0);           // on
    // Two clicks from default: on, then off, which is saved as Auto Display 0.
    click(1), click(1); // off
    click(2);           // user defined
    dialog->intervalBox()->setText(u"45"_s);
    dialog->userTitleBox()->clear();
    // With the user title empty, the preview falls back to the channel's own title.
    EXPECT_EQ(dialog->previewPanel()->titleLabel()->text(), u"Probe Feed"_s);
    dialog->userTitleBox()->setText(u"x"_s);
    EXPECT_EQ(dialog->previewPanel()->titleLabel()->text(), u"x"_s);
    dialog->userTitleBox()->clear();
    // The icon file is taken directly, without a file chooser.
    dialog->takeIconFile(iconFile);
    EXPECT_EQ(dialog->iconPath(), iconFile);
    dialog->groupBox()->setCurrentIndex(dialog->groupBox()->findData(world.context.defaultGroupId));
    ASSERT_TRUE(dialog->applyButton()->isEnabled());
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(number(u"External Browser"_s), 1);
    EXPECT_EQ(number(u"Auto Display"_s), 0);
    EXPECT_EQ(number(u"Check Interval Enabled"_s), 1);
    EXPECT_EQ(number(u"Check Interval Minutes"_s), 45);
    // The fourth option was never touched and is saved as 2, its default state.
    EXPECT_EQ(number(u"Daily CC Check"_s), 2);
    // The cleared user title is saved as an empty text, not left at "Old".
    EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"USER Title"_s).toText(), QString());
    EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"Icon"_s).toText(), iconFile);
    const NewsNode *node = world.tree.subscription(u"S1X"_s);
    ASSERT_NE(node, nullptr);
    // Apply moves the tree node under the group chosen in the list.
    EXPECT_EQ(node->parent()->key(), world.context.defaultGroupId);
    EXPECT_EQ(node->tag(), u"Probe Feed"_s);
    // The node's picture is keyed by the subscription id, and the image list now holds a picture
    // under that key.
    EXPECT_EQ(node->imageKey(), u"S1X"_s);
    EXPECT_FALSE(images.icon(u"S1X"_s).isNull());
    // Closing stores the dialog's position under frmEditSiteTop.
    EXPECT_FALSE(
        world.store.GetValue(world.context.hive, world.context.rootKey, u"frmEditSiteTop"_s)
            .isMissing());
}

// Cancel only asks a question when something was changed; the answer decides whether the changes
// are saved before the dialog closes.
TEST_F(EditSiteDialogTest, CancelAsksOnlyAfterAChange)
{
    open();
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(asker.asked.isEmpty());
    EXPECT_FALSE(dialog->isVisible());

    open();
    click(0);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(asker.asked.size(), 1);
    EXPECT_EQ(asker.asked[0], u"Settings changed...|You have made changes to the subscription "
                              u"properties.\r\n\r\nWould you like to save them now?"_s);
    // The asker answered No, so External Browser keeps 2, its default state.
    EXPECT_EQ(number(u"External Browser"_s), 2); // No: nothing saved

    asker.answer = true;
    open();
    click(0);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // With Yes, Cancel saves like Apply: the box clicked on is stored as 1.
    EXPECT_EQ(number(u"External Browser"_s), 1);
}

// A stored icon file that no longer exists, and every chosen file that cannot be read as an icon,
// show the standard "site" picture and leave no icon path behind.
TEST_F(EditSiteDialogTest, ChosenFilesThatAreNoIconsGiveTheStandardImage)
{
    world.subscriptions().setSiteText(u"S1X"_s, u"Icon"_s, world.home.filePath(u"gone.ico"_s));
    open();
    EXPECT_EQ(dialog->shownIcon(), u"site"_s); // a stored icon that is no longer there

    const QString wrongHeader = world.home.filePath(u"wrong.ico"_s);
    WriteTextFile(wrongHeader, u"GIF89a and more"_s);
    // A named pipe, which is not a regular file.
    const QString fifo = world.home.filePath(u"pipe.ico"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = world.home.filePath(u"big.ico"_s);
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray header("\0\0\1\0\1\0", 6);
        header += QByteArray(16, '\0'); // the directory claims no picture bytes
        file.write(header);
        // The file is stretched to 50 MiB behind its short header, so it is large and its picture
        // data claims nothing.
        file.resize(50 * 1024 * 1024);
    }
    // Besides the three files, the home folder itself and a path with no file behind it are tried
    // as well.
    for (const QString &file :
         {wrongHeader, fifo, big, world.home.path(), world.home.filePath(u"missing.ico"_s)}) {
        SCOPED_TRACE(file.toStdString());
        dialog->takeIconFile(file);
        EXPECT_EQ(dialog->shownIcon(), u"site"_s);
        EXPECT_TRUE(dialog->iconPath().isEmpty());
    }
    // Applying after the refused choices stores an empty icon, which clears the stored path to the
    // missing file.
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"Icon"_s).toText(), QString());
}

// The help line shows the text of whatever the pointer enters, and an empty text for the dialog
// itself; a 10,000-character user title with markup is shown as it stands.
TEST_F(EditSiteDialogTest, HelpFollowsThePointerAndLongNamesStayPlain)
{
    const QString longName = u"<b>bold</b>"_s + QString(10000, u'n');
    world.subscriptions().setSiteText(u"S1X"_s, u"USER Title"_s, longName);
    news.buildTree();
    open();
    EXPECT_EQ(dialog->userTitleBox()->text(), longName);
    // The channel title label is plain text, so the markup in the name is not rendered.
    EXPECT_EQ(dialog->channelTitleLabel()->textFormat(), Qt::PlainText);
    // Sends the Enter event directly to the widget, which is what moves the help text, without
    // moving the mouse.
    const auto hover = [](QWidget *widget) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(widget, &enter);
    };
    hover(box(0));
    EXPECT_EQ(dialog->helpLabel()->text(),
              u"If this option is faded out, the default setting will be used. Opens the news "
              u"link in your registered browser instead of using the Brindle internal browser."_s);
    hover(dialog->resetButton());
    EXPECT_EQ(dialog->helpLabel()->text(),
              u"Clears the current icon and reset's it to the system default"_s);
    hover(dialog->previewView());
    EXPECT_TRUE(dialog->helpLabel()->text().startsWith(u"Displays a representation"_s));
    hover(dialog.get());
    EXPECT_TRUE(dialog->helpLabel()->text().isEmpty());
    // A disabled button gets no Enter event, so the dialog's own empty help stays.
    QTest::mouseMove(dialog->applyButton());
    EXPECT_TRUE(dialog->helpLabel()->text().isEmpty()); // disabled: the window answers
    // The click enables Apply, and its help text then shows when the pointer reaches it.
    click(0);
    QTest::mouseMove(dialog->cancelButton());
    EXPECT_TRUE(dialog->helpLabel()->text().startsWith(u"Close the subscription properties"_s));
    QTest::mouseMove(dialog->applyButton());
    EXPECT_EQ(dialog->helpLabel()->text(), u"Saves any changes which have been made."_s);
}

} // namespace
