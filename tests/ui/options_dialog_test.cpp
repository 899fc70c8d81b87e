/*
 * Drives the options dialog through a running MainWindow over a FeedWorld data home, checking what
 * the dialog shows, what Apply and Cancel store, and how the window reacts afterwards. The fixture
 * points XDG_CONFIG_HOME and XDG_CONFIG_DIRS into the data home, gives the window a connection
 * query that returns an empty state, and gives it an asker that records every question and returns
 * a preset answer. Each test calls start() before open(), because the dialog is reached only
 * through the window's commands. A close is detected when the window drops its pointer to the
 * dialog. Saved values are read straight from a named hive, so the tests can see which hive
 * received them.
 */
#include "ui/options_dialog.h"

#include "core/app_context.h"
#include "core/data_home.h"
#include "feed/delete_commands.h"
#include "feed/feed_merge.h"
#include "feed/feed_merge_job.h"
#include "feed/feed_test_support.h"
#include "pages/local_pages.h"
#include "platform/autostart.h"
#include "platform/network_state.h"
#include "platform/user_name.h"
#include "support/scoped_env.h"
#include "ui/add_site_dialog.h"
#include "ui/main_window.h"
#include "ui/page_view_widget.h"
#include "ui/splash_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Every query returns a default-constructed connection state, which the window shows as "Offline".
class OfflineQuery : public platform::ConnectionQuery
{
public:
    platform::ConnectionState query() override { return {}; }
};

// Records each question as "title|text" and returns the preset answer. tell() records nothing, so
// only ask() calls are counted.
class AnsweringAsker : public QuestionAsker
{
public:
    bool ask(const QString &title, const QString &text) override
    {
        asked << title + u'|' + text;
        return answer;
    }
    void tell(const QString &, const QString &) override {}
    bool answer = true;
    QStringList asked;
};

// The main window over a data home whose autostart folders lie inside it.
class OptionsDialogTest : public ::testing::Test
{
protected:
    // The ScopedEnv members are declared after world, so world.home already exists when their
    // paths are built from it.
    OptionsDialogTest()
        : configHome("XDG_CONFIG_HOME", world.home.filePath(u"config"_s).toUtf8()),
          configDirs("XDG_CONFIG_DIRS", world.home.filePath(u"xdg"_s).toUtf8())
    {
        installLocalPages(world.context);
    }

    // Installs the recording asker before startUp, then waits until the window is exposed and
    // loaded. In a void helper, ASSERT only returns from start() itself, so callers check again
    // afterwards.
    void start()
    {
        window = std::make_unique<MainWindow>(world.store, world.context, offline);
        window->setQuestionAsker(&asker);
        window->startUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isLoaded(); }, 20000));
    }

    // Opens the dialog through the window's own command and returns null if none appeared. It uses
    // EXPECT, so each caller asserts on the result itself.
    OptionsDialog *open()
    {
        window->openOptions();
        OptionsDialog *dialog = window->optionsDialog();
        EXPECT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }

    // The dialog counts as closed once the window's dialog pointer becomes null, polled for up to
    // five seconds.
    void waitClosed()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->optionsDialog() == nullptr; }, 5000));
    }

    // Reads and writes numbers directly under the root key of the named hive, whichever hive the
    // context is using at the moment.
    qint32 stored(Hive hive, const QString &name)
    {
        return world.store.GetValue(hive, world.context.rootKey, name).toNumber();
    }
    void store(Hive hive, const QString &name, qint32 value)
    {
        world.store.SetValue(hive, world.context.rootKey, name, value, TypeNumber);
    }

    FeedWorld world;
    test::ScopedEnv configHome;
    test::ScopedEnv configDirs;
    OfflineQuery offline;
    AnsweringAsker asker;
    std::unique_ptr<MainWindow> window;
};

// Collects object names of check boxes, then line edits, then spin boxes, each in findChildren
// order. A line edit whose parent is a spin box is skipped, so only standalone edits such as
// txtUpdate are listed.
QStringList childNames(const QWidget *page)
{
    QStringList names;
    for (const QCheckBox *box : page->findChildren<QCheckBox *>())
        names << box->objectName();
    for (const QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        if (!qobject_cast<const QSpinBox *>(edit->parent())) // a spin box's own text
            names << edit->objectName();
    }
    for (const QSpinBox *spin : page->findChildren<QSpinBox *>())
        names << spin->objectName();
    return names;
}

// A store with nothing saved shows every option unticked, an interval of 0 with the scroll bar at
// 1440, and Apply disabled until something changes.
TEST_F(OptionsDialogTest, FreshStoreShowsEverythingOffAndTheSingleUserCaption)
{
    start();
    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"  Brindle Options - (Single User)"_s);
    for (int index = 0; index < optionCount; ++index)
        EXPECT_FALSE(dialog->checkBox(index)->isChecked()) << index;
    EXPECT_EQ(dialog->intervalBox()->text(), u"0"_s);
    EXPECT_EQ(dialog->intervalLabel()->text(), u"Auto update disabled"_s);
    EXPECT_EQ(dialog->intervalScrollBar()->value(), 1440);
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    // The main window takes no input meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    // The dialog has no close button, so Apply and Cancel are the only ways out, and it stays on
    // top of the main window.
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Every page with its tab, header title and boxes in order.
    const struct
    {
        QString tab;
        QString title;
        QStringList boxes;
    } pages[] = {
        {u"General"_s,
         u"General Options"_s,
         {u"chkOption2"_s, u"chkOption4"_s, u"chkOption5"_s, u"chkOption15"_s}},
        {u"Start Up"_s, u"Start Up Options"_s, {u"chkOption0"_s, u"chkOption1"_s, u"chkOption3"_s}},
        {u"Display"_s, u"Display Options"_s, {u"chkOption7"_s, u"chkOption8"_s, u"chkOption9"_s}},
        {u"News Lists"_s,
         u"News List Control"_s,
         {u"chkOption10"_s, u"chkOption11"_s, u"chkOption13"_s, u"chkOption14"_s,
          u"chkOption12"_s}},
        {u"Subscriptions"_s,
         u"Default Subscription Options"_s,
         {u"chkOption16"_s, u"chkOption17"_s, u"chkOption20"_s, u"txtUpdate"_s}},
        {u"Groups"_s,
         u"Group Control"_s,
         {u"chkOption18"_s, u"chkOption19"_s, u"chkOption6"_s, u"spnDownloadsAtOnce"_s}},
    };
    // Boxes are listed in page order, not by option number; the General page, for example, holds
    // options 2, 4, 5 and 15. The header title changes with the current tab.
    QTabWidget *tabs = dialog->tabs();
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(dialog->headerTitle()->text(), u"General Options"_s);
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        tabs->setCurrentIndex(page);
        EXPECT_EQ(tabs->tabText(page), pages[page].tab);
        EXPECT_EQ(dialog->headerTitle()->text(), pages[page].title);
        EXPECT_EQ(childNames(tabs->widget(page)), pages[page].boxes);
    }
    // The header runs from blue to light grey.
    const QImage header = dialog->header()->pixmap().toImage();
    ASSERT_FALSE(header.isNull());
    // The first column must be exactly blue. At the right edge, red only has to exceed 215, not
    // match an exact grey.
    EXPECT_EQ(header.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_GT(header.pixelColor(header.width() - 1, 0).red(), 215);
}

// A synthetic enter event is enough to change the help text. Hovering the dialog itself clears the
// text.
TEST_F(OptionsDialogTest, HelpFollowsThePointer)
{
    start();
    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    const auto hover = [](QWidget *widget) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &enter);
    };
    dialog->tabs()->setCurrentIndex(3);
    hover(dialog->checkBox(12));
    EXPECT_TRUE(dialog->helpLabel()->text().contains(
        u"There are unread items in list & [Clear] - All messages"_s));
    dialog->tabs()->setCurrentIndex(4);
    hover(dialog->intervalBox());
    EXPECT_TRUE(dialog->helpLabel()->text().startsWith(
        u"The default setting used to auto update a site if no individual"_s));
    hover(dialog->helpFrame());
    EXPECT_TRUE(dialog->helpLabel()->text().startsWith(u"Moving your mouse over any part"_s));
    hover(dialog->applyButton());
    EXPECT_EQ(dialog->helpLabel()->text(), u"Saves any changes which have been made."_s);
    hover(dialog);
    EXPECT_TRUE(dialog->helpLabel()->text().isEmpty());
    // A move that a box does not take reaches its page in the page's coordinates: the box under
    // the pointer still answers, not the page.
    QWidget *page = dialog->tabs()->widget(4);
    // A point 4 pixels inside check box 16, mapped into the page, is sent to the page as a mouse
    // move. The help must still describe that box.
    const QPoint at = dialog->checkBox(16)->mapTo(page, QPoint(4, 4));
    QMouseEvent move(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    EXPECT_TRUE(dialog->helpLabel()->text().startsWith(u"Default option for a subscribed site. "
                                                       u"Opens the news link"_s));
}

// Every entry is reduced to its digits and clamped to 0..1440. For example, "9a0" keeps 90, "-5"
// keeps 5, an empty box reads 0, and a twenty-digit number becomes 1440. The label spells out the
// value in hours and minutes, and the scroll bar holds 1440 minus the value.
TEST_F(OptionsDialogTest, IntervalBoxKeepsDigitsWithinRange)
{
    start();
    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    QLineEdit *box = dialog->intervalBox();
    const struct
    {
        QString entered;
        QString shown;
        QString label;
    } cases[] = {
        {u"2000"_s, u"1440"_s, u"Auto update news every 24 hours"_s},
        {u""_s, u"0"_s, u"Auto update disabled"_s},
        {u"9a0"_s, u"90"_s, u"Auto update news every 1 hour 30 minutes"_s},
        {u"x1y"_s, u"1"_s, u"Auto update news every 1 minute"_s},
        {u"99999999999999999999"_s, u"1440"_s, u"Auto update news every 24 hours"_s},
        {u"-5"_s, u"5"_s, u"Auto update news every 5 minutes"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entered.toStdString());
        box->setText(c.entered);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(dialog->intervalLabel()->text(), c.label);
        EXPECT_EQ(dialog->intervalScrollBar()->value(), 1440 - c.shown.toInt());
    }
    // Typed key by key, as a user does.
    box->selectAll();
    QTest::keyClicks(box, u"2000"_s);
    EXPECT_EQ(box->text(), u"1440"_s);
    // The scroll bar runs the other way round.
    dialog->intervalScrollBar()->setValue(1440 - 45);
    EXPECT_EQ(box->text(), u"45"_s);
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
    box->setText(u"0"_s);
    EXPECT_FALSE(dialog->applyButton()->isEnabled()); // back to what was loaded
}

// The machine hive gets M1X, with web pictures off. The user hive gets its own group name, two
// subscriptions, the tray option, an interval of 90 and a window size. Size is stored at 15 units
// per pixel, so 700 * 15 is read back as 700 pixels.
TEST_F(OptionsDialogTest, TickingMultiUserShowsTheUserHiveAndYesSwitchesToIt)
{
    // The machine-wide hive holds one subscription; the user's hive another, its own options
    // and its own window size.
    world.addSubscription(u"M1X"_s, u"Machine news"_s);
    // context.hive points at the user hive only for these set-up writes and goes back to the
    // machine hive before start, so the window starts on the machine hive.
    world.context.hive = Hive::CurrentUser;
    switchHive(world.context, world.store, Hive::CurrentUser);
    world.subscriptions().listGroup(world.context.defaultGroupId);
    world.subscriptions().setGroupText(world.context.defaultGroupId, u"Name"_s, u"Mine"_s);
    world.addSubscription(u"U1X"_s, u"User news"_s);
    world.addSubscription(u"U2X"_s, u"More news"_s);
    world.setOption(u"Close To Tray"_s, 1);
    world.setOption(u"Default Check Interval Minutes"_s, 90);
    world.setOption(u"frmMainWidth"_s, 700 * 15);
    world.setOption(u"frmMainHeight"_s, 500 * 15);
    world.context.hive = Hive::LocalMachine;
    store(Hive::LocalMachine, u"Show Web Pictures"_s, 0); // the user's hive keeps it on
    start();
    ASSERT_TRUE(window->tree().subscription(u"M1X"_s));
    EXPECT_FALSE(window->pageView()->webPicturesShown());

    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    // Ticking multi user reloads the other fields from the user's hive inside the dialog only: the
    // tray box ticked and interval 90, with Apply on.
    dialog->checkBox(int(Option::MultiUser))->click();
    EXPECT_EQ(dialog->windowTitle(),
              u"  Brindle Options - (User:  "_s + platform::userName() + u')');
    EXPECT_TRUE(dialog->checkBox(int(Option::CloseToTray))->isChecked());
    EXPECT_EQ(dialog->intervalBox()->text(), u"90"_s);
    EXPECT_EQ(dialog->intervalLabel()->text(), u"Auto update news every 1 hour 30 minutes"_s);
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
    // Nothing is switched or stored before the choice is saved.
    EXPECT_EQ(world.context.hive, Hive::LocalMachine);
    EXPECT_EQ(stored(Hive::LocalMachine, u"Multi User"_s), 0);

    // Cancel with unsaved changes asks once whether to save. Answering yes saves the choice and
    // switches to the user's hive.
    asker.answer = true;
    dialog->cancelButton()->click();
    ASSERT_EQ(asker.asked.size(), 1);
    EXPECT_EQ(asker.asked[0], u"Settings changed...|You have made changes to the program "
                              u"settings.\n\nWould you like to save them now?"_s);
    waitClosed();
    EXPECT_EQ(world.context.hive, Hive::CurrentUser);
    EXPECT_EQ(stored(Hive::LocalMachine, u"Multi User"_s), 1);
    EXPECT_EQ(stored(Hive::CurrentUser, u"Close To Tray"_s), 1);
    EXPECT_EQ(stored(Hive::CurrentUser, u"Default Check Interval Minutes"_s), 90);
    // The tree, the window's size and the status bar come from the user's hive now.
    EXPECT_FALSE(window->tree().subscription(u"M1X"_s));
    ASSERT_TRUE(window->tree().subscription(u"U1X"_s));
    EXPECT_EQ(window->tree().group(world.context.defaultGroupId)->text(), u"Mine"_s);
    EXPECT_EQ(window->size(), QSize(700, 500));
    // The splash counted the user's group and two subscriptions, each added and retitled.
    ASSERT_TRUE(window->splash());
    // Three nodes, each counted twice, give a maximum of 6. The value equals the maximum, so the
    // load finished.
    EXPECT_EQ(window->splash()->progressBar()->maximum(), 6);
    EXPECT_EQ(window->splash()->progressBar()->value(), 6);
    EXPECT_EQ(window->statusIconKey(u"user"_s), u"user_multi"_s);
    EXPECT_TRUE(window->statusText(u"user"_s).startsWith(u"Multi user settings ("_s));
    EXPECT_TRUE(window->pageView()->webPicturesShown());
    // The machine-wide subscriptions stay where they were.
    EXPECT_FALSE(
        world.store
            .GetValue(Hive::LocalMachine, world.subscriptions().siteKey(u"M1X"_s), u"RSS URL"_s)
            .isMissing());

    // Reopened, it shows the stored choice; switching back brings the machine's tree back.
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->checkBox(int(Option::MultiUser))->isChecked());
    // Unticking reloads the machine's values, where the tray option was never set. Apply saves
    // without asking and brings back the machine's tree.
    dialog->checkBox(int(Option::MultiUser))->click();
    EXPECT_EQ(dialog->windowTitle(), u"  Brindle Options - (Single User)"_s);
    EXPECT_FALSE(dialog->checkBox(int(Option::CloseToTray))->isChecked());
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_EQ(world.context.hive, Hive::LocalMachine);
    EXPECT_TRUE(window->tree().subscription(u"M1X"_s));
    EXPECT_FALSE(window->tree().subscription(u"U1X"_s));
    EXPECT_EQ(window->statusIconKey(u"user"_s), u"user_single"_s);
}

// A large merge writes in the background, one step per slice, when the storage is switched:
// it completes in the hive it began in first, so that hive keeps the whole new list.
TEST_F(OptionsDialogTest, SwitchingStorageCompletesTheMergeUnderWayInItsOwnHive)
{
    // Each list holds 1200 items. The second list starts at 600, so slot n becomes "Item 599+n",
    // and slot 1 changes as soon as writing begins.
    const QString site = u"M1X"_s;
    const auto items = [](int first) {
        QList<QStringList> list;
        for (int k = first; k < first + 1200; ++k)
            list << QStringList{u"Item %1"_s.arg(k), u"http://example.org/%1"_s.arg(k)};
        return list;
    };
    world.addSubscription(site, u"Machine news"_s);
    const QString path = world.context.customFolder + site + u"/news.xml"_s;
    ASSERT_TRUE(QDir().mkpath(world.context.customFolder + site));
    writeFeed(path, u"Machine news"_s, items(0));
    // The first merge runs to completion before start, so slots 1 to 1200 of the machine hive hold
    // the first list, ending with "Item 1199".
    ASSERT_TRUE(MERGE_News_File(world.controller, path, site, false));
    ASSERT_EQ(world.subscriptions().itemValue(site, 1200, u"Title"_s).toText(), u"Item 1199"_s);
    start();

    writeFeed(path, u"Machine news"_s, items(600));
    // A background job over the same file. A slice time of 0 lets the timer below run between its
    // steps.
    FeedMergeJob merge(window->controller(), path, site, false);
    merge.setSliceTime(0);
    const auto title = [&](int n) {
        return world.subscriptions().itemValue(site, n, u"Title"_s).toText();
    };
    // Half of the new list written, the storage is switched.
    bool switched = false;
    QTimer between;
    // Runs on every pass of the event loop. Once slot 1 holds the new title while slot 1200 still
    // holds the old last title, it switches the storage through the dialog. The switched flag
    // keeps that from happening twice.
    QObject::connect(&between, &QTimer::timeout, [&] {
        if (switched || title(1) != u"Item 600"_s || title(1200) != u"Item 1199"_s)
            return;
        switched = true;
        window->openOptions();
        OptionsDialog *dialog = window->optionsDialog();
        ASSERT_TRUE(dialog);
        dialog->checkBox(int(Option::MultiUser))->click();
        dialog->applyButton()->click();
    });
    QEventLoop loop;
    QObject::connect(&merge, &FeedMergeJob::finished, &loop, &QEventLoop::quit);
    // If the job never finishes, the 30-second single shot ends the loop, so the checks below
    // report a failure instead of hanging.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    between.start(0);
    merge.start();
    loop.exec();
    ASSERT_TRUE(switched) << "the merge ended before it was half way";
    waitClosed();
    EXPECT_EQ(world.context.hive, Hive::CurrentUser);
    EXPECT_TRUE(merge.isDone());
    // Slot 1 is empty in the user's hive, which shows the remaining steps did not go there.
    EXPECT_TRUE(title(1).isEmpty()) << "written into the user's hive";
    // The machine-wide hive holds the whole new list.
    switchHive(world.context, world.store, Hive::LocalMachine);
    QSet<QString> distinct;
    for (int n = 1; n <= 1200; ++n) {
        const QString stored = title(n);
        ASSERT_EQ(stored, u"Item %1"_s.arg(599 + n)) << n;
        distinct.insert(stored);
    }
    EXPECT_EQ(distinct.size(), 1200);
}

// Answering no on Cancel discards both ticked options. The Multi User value is never created, and
// the tree keeps the very same node pointer, so it was not rebuilt.
TEST_F(OptionsDialogTest, CancelWithoutSavingKeepsTheStoredHiveAndValues)
{
    world.addSubscription(u"M1X"_s, u"Machine news"_s);
    start();
    NewsNode *before = window->tree().subscription(u"M1X"_s);
    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::MultiUser))->click();
    dialog->checkBox(int(Option::SortGroups))->click();
    asker.answer = false;
    dialog->cancelButton()->click();
    EXPECT_EQ(asker.asked.size(), 1);
    waitClosed();
    EXPECT_EQ(world.context.hive, Hive::LocalMachine);
    EXPECT_TRUE(world.store.GetValue(Hive::LocalMachine, world.context.rootKey, u"Multi User"_s)
                    .isMissing());
    EXPECT_EQ(window->tree().subscription(u"M1X"_s), before);

    // Unchanged, Cancel asks nothing.
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"  Brindle Options - (Single User)"_s);
    EXPECT_FALSE(dialog->checkBox(int(Option::SortGroups))->isChecked());
    dialog->cancelButton()->click();
    waitClosed();
    EXPECT_EQ(asker.asked.size(), 1);
}

// Apply changes title, network and timing options in place. The same node survives, its title
// loses the counts, and the net panel reads "Net Status Disabled".
TEST_F(OptionsDialogTest, ApplyRefreshesTitlesConnectionPanelAndCountdownsWithoutRebuilding)
{
    world.addSubscription(u"S1X"_s, u"Daily"_s);
    world.cacheItems(u"S1X"_s, {{u"one"_s, u"<UNREAD>"_s}, {u"two"_s, u"<READ>"_s}});
    start();
    NewsNode *site = window->tree().subscription(u"S1X"_s);
    ASSERT_TRUE(site);
    // With one unread item out of two, the title carries counts: 0 New, 1 Unread, 2 Total.
    EXPECT_EQ(site->text(), u"Daily (0 New, 1 Unread, 2 Total)"_s);
    // The site's own countdown is set to 500, so a change to the new default of 30 can be seen.
    world.subscriptions().setSiteNumber(u"S1X"_s, u"Minutes To Update"_s, 500);

    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::ShortNewMessage))->click();
    dialog->checkBox(int(Option::IgnoreNetStatus))->click();
    dialog->intervalBox()->setText(u"30"_s);
    EXPECT_EQ(dialog->downloadsAtOnceBox()->value(), 1);
    dialog->downloadsAtOnceBox()->setValue(4);
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_EQ(stored(Hive::LocalMachine, u"Downloads At Once"_s), 4);
    EXPECT_EQ(window->tree().subscription(u"S1X"_s), site); // not rebuilt
    EXPECT_EQ(site->text(), u"Daily"_s);
    EXPECT_EQ(window->statusText(u"net"_s), u"Net Status Disabled "_s);
    EXPECT_EQ(stored(Hive::LocalMachine, u"Default Check Interval Minutes"_s), 30);
    // The countdown does not change at the moment of Apply, so the test polls for up to five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return world.subscriptions().siteValue(u"S1X"_s, u"Minutes To Update"_s).toNumber() ==
                   30;
        },
        5000));

    // The connection state did not change, yet the panel shows it again at once.
    dialog = open();
    ASSERT_TRUE(dialog);
    // The connection state has not changed, yet unticking the option must show "Offline" at once,
    // checked before the dialog has finished closing.
    dialog->checkBox(int(Option::IgnoreNetStatus))->click();
    dialog->applyButton()->click();
    EXPECT_EQ(window->statusText(u"net"_s), u"Offline"_s);
    waitClosed();
}

// A stored splitter height of 3000 survives an Apply while the log stays hidden. Turning the log
// on removes the stored value, so the log gets its default height.
TEST_F(OptionsDialogTest, ShowingTheLogAgainGivesItItsDefaultHeight)
{
    store(Hive::LocalMachine, u"H Splitter Position"_s, 3000);
    start();
    EXPECT_FALSE(window->logView()->isVisible());

    // Saving with the log still off keeps the stored height.
    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::SortGroups))->click();
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_EQ(stored(Hive::LocalMachine, u"H Splitter Position"_s), 3000);

    dialog = open();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::ShowActivityLog))->click();
    // Only the download progress box is ticked beside the log, so pBarXML is shown and pBarWeb
    // stays hidden.
    dialog->checkBox(int(Option::ShowDownloadProgress))->click();
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_TRUE(
        world.store.GetValue(Hive::LocalMachine, world.context.rootKey, u"H Splitter Position"_s)
            .isMissing());
    EXPECT_TRUE(window->logView()->isVisible());
    EXPECT_TRUE(window->findChild<QWidget *>(u"pBarXML"_s)->isVisible());
    EXPECT_FALSE(window->findChild<QWidget *>(u"pBarWeb"_s)->isVisible());
}

// Option 0 writes an autostart entry for the whole machine, or in multi-user mode for the current
// user only. Entries are found by location and by the exact command, which includes the program
// folder.
TEST_F(OptionsDialogTest, AutostartEntryFollowsOptionZero)
{
    start();
    const platform::Autostart autostart = platform::Autostart::fromEnvironment();
    const QString command = sessionStartCommand(world.context);
    const auto machine = platform::Autostart::Location::LocalMachine;
    const auto user = platform::Autostart::Location::CurrentUser;

    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::RunAtStartup))->click();
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_TRUE(autostart.isPresent(machine, command));
    EXPECT_FALSE(QFile::exists(autostart.filePath(user)));
    EXPECT_TRUE(command.contains(world.context.programFolder));

    dialog = open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->checkBox(int(Option::RunAtStartup))->isChecked());
    // In multi-user mode it belongs to the user, and the user's hive says whether it is on.
    dialog->checkBox(int(Option::MultiUser))->click();
    // In multi-user mode the box is reloaded from the user's hive, where it was never set.
    EXPECT_FALSE(dialog->checkBox(int(Option::RunAtStartup))->isChecked());
    dialog->checkBox(int(Option::RunAtStartup))->click();
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_TRUE(autostart.isPresent(user, command));
    EXPECT_FALSE(QFile::exists(autostart.filePath(machine)));
    // A user who never used the program gets the default group only.
    ASSERT_EQ(window->tree().rootCount(), 1);
    EXPECT_EQ(window->tree().root(0)->key(), world.context.defaultGroupId);

    dialog = open();
    ASSERT_TRUE(dialog);
    // Unticking removes the user's entry. The machine's entry had already gone at the switch to
    // multi user.
    dialog->checkBox(int(Option::RunAtStartup))->click();
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_FALSE(QFile::exists(autostart.filePath(user)));
    EXPECT_FALSE(QFile::exists(autostart.filePath(machine)));
}

TEST_F(OptionsDialogTest, AutostartFolderThatCannotBeWrittenShowsUntickedAndSaysWhy)
{
    // A file stands where the machine-wide folder would have to be created; the user's own
    // entry starts the program today.
    QFile blocker(world.home.filePath(u"xdg"_s));
    // The failed write must leave the user's existing entry alone, log an error naming the machine
    // folder, and show the box unticked when the dialog is reopened.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const platform::Autostart autostart = platform::Autostart::fromEnvironment();
    const auto user = platform::Autostart::Location::CurrentUser;
    const auto machine = platform::Autostart::Location::LocalMachine;
    const QString command = sessionStartCommand(world.context);
    ASSERT_TRUE(autostart.write(user, command));
    start();
    OptionsDialog *dialog = open();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::RunAtStartup))->click();
    dialog->applyButton()->click();
    waitClosed();
    EXPECT_TRUE(autostart.isPresent(user, command));
    bool told = false;
    // An entry only counts if it has the error icon key and names the folder, so other errors and
    // other lines naming the folder do not count.
    for (const LogLine &line : window->activityLog().lines()) {
        told = told || (line.iconKey == ActivityLog::iconKeyForKind(LogError, QString()) &&
                        line.text.contains(autostart.folder(machine)));
    }
    EXPECT_TRUE(told) << "no error line names " << autostart.folder(machine).toStdString();
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->checkBox(int(Option::RunAtStartup))->isChecked());
}

// The tray menu's Settings action must close an open add-site dialog before showing the options.
// The QPointer becomes null once that dialog is deleted.
TEST_F(OptionsDialogTest, SettingsCommandsCloseTheOtherDialogsFirst)
{
    start();
    window->subscriptionMenuAction(PopupMenuState::SubscriptionAdd)->trigger();
    QPointer<AddSiteDialog> add = window->addSiteDialog();
    ASSERT_TRUE(add);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(add));

    QAction *traySettings = nullptr;
    for (QAction *action : window->trayMenu()->actions()) {
        if (action->text() == u"Settings"_s)
            traySettings = action;
    }
    ASSERT_TRUE(traySettings);
    EXPECT_TRUE(traySettings->isEnabled());
    traySettings->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return add.isNull(); }, 5000));
    ASSERT_TRUE(window->optionsDialog());
    EXPECT_TRUE(window->optionsDialog()->isVisible());

    // A second command brings the same dialog forward.
    OptionsDialog *first = window->optionsDialog();
    // The popup for empty tree space offers Settings too. Triggering it while the options are open
    // returns the same dialog, not a second one.
    window->setUpPopup(PopupOrigin::emptyTreeSpace());
    QAction *popupSettings = window->popupAction(PopupMenuState::Settings);
    EXPECT_TRUE(popupSettings->isEnabled());
    popupSettings->trigger();
    EXPECT_EQ(window->optionsDialog(), first);
    first->cancelButton()->click();
    waitClosed();
}

// A machine-wide hive file that cannot be used: nothing saved lasts, and nothing breaks.
TEST(OptionsDialogStore, UnwritableHiveLeavesTheStoredValues)
{
    // The environment is redirected before the store and window are built. The machine hive file
    // is filled with 4096 "x" bytes, so it holds no usable settings.
    QTemporaryDir home;
    test::ScopedEnv configDirs("XDG_CONFIG_DIRS", home.filePath(u"xdg"_s).toUtf8());
    test::ScopedEnv configHome("XDG_CONFIG_HOME", home.filePath(u"config"_s).toUtf8());
    {
        QFile broken(localMachineHiveFile(home.path()));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }
    SettingsStore store(localMachineHiveFile(home.path()), currentUserHiveFile(home.path()));
    AppContext context = fillAppContext(store, home.path());
    installLocalPages(context);
    OfflineQuery offline;
    MainWindow window(store, context, offline);
    window.startUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isLoaded(); }, 20000));

    window.openOptions();
    OptionsDialog *dialog = window.optionsDialog();
    ASSERT_TRUE(dialog);
    dialog->checkBox(int(Option::CloseToTray))->click();
    dialog->intervalBox()->setText(u"15"_s);
    // Apply still closes the dialog normally, even though the hive cannot be saved.
    dialog->applyButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.optionsDialog() == nullptr; }, 5000));

    // When reopened, the dialog shows the defaults again: the tray box unticked and an interval of
    // 0. The applied values never lasted in the store.
    window.openOptions();
    dialog = window.optionsDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->checkBox(int(Option::CloseToTray))->isChecked());
    EXPECT_EQ(dialog->intervalBox()->text(), u"0"_s);
    dialog->cancelButton()->click();
}

} // namespace
