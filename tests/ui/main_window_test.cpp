/*
 * Drives the real MainWindow against a FeedWorld store and an offline connection query. SetUp
 * installs the local pages and points the web space at a local port, so network requests at
 * start-up fail; start() builds the window, hands it the optional tray host, runs startUp and
 * waits until the window is exposed and loaded. indexOf and click reach tree nodes through the
 * visible rows of the view, and the doubles below answer questions, record tray calls and catch
 * the web addresses handed to the desktop. The tests cover the start-up queue and pages, the popup
 * and tray menus, deletion, stored placement and splitters, the reading keys, OPML import and
 * export, and the single-instance lock, which is also checked by running the program as a process
 * of its own.
 */
#include "ui/main_window.h"

#include "core/options.h"
#include "download/update_scheduler.h"
#include "feed/delete_commands.h"
#include "feed/feed_address.h"
#include "feed/feed_test_support.h"
#include "pages/local_pages.h"
#include "pages/templates.h"
#include "platform/network_state.h"
#include "support/http_test_server.h"
#include "ui/opml_commands.h"
#include "ui/page_view_widget.h"
#include "ui/single_instance.h"
#include "ui/splitter_bar.h"
#include "ui/three_state_box.h"
#include "ui/title_panel_widget.h"
#include "ui/tray_host.h"
#include "ui/window_layout.h"
#include "ui/window_test_doubles.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Each cached item's Tag holds one of these two texts; tests read the Tag to see whether an item
// is read.
const QString kUnread = u"<UNREAD>"_s;
const QString kRead = u"<READ>"_s;

// Replaces the offline query when a test needs start-up to find a connection; it always answers
// with {true, false}.
class OnlineQuery : public platform::ConnectionQuery
{
public:
    platform::ConnectionState query() override { return {true, false}; }
};

// An AnsweringAsker that answers every question with Yes and, as the tests use it, records what it
// was asked and told.
class YesAsker : public AnsweringAsker
{
public:
    YesAsker() : AnsweringAsker(true) {}
};

// Records every tray call in the order made, so tests can compare the whole sequence; a send says
// whether it was animated.
class RecordingTray : public TrayHost
{
public:
    void SendToTray(bool animate) override { calls << (animate ? u"send animated"_s : u"send"_s); }
    void GetFromTray() override { calls << u"get"_s; }
    void RemoveTrayIcon() override { calls << u"remove"_s; }
    void Clear_Popups() override { calls << u"clear popups"_s; }
    QStringList calls;
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installLocalPages(world.context);
        // The version check at the end of start-up finds nobody listening.
        world.context.webSpaceBase = u"http://127.0.0.1:9/space/"_s;
        world.context.customContentBase = world.context.webSpaceBase + u"custom/"_s;
        world.context.webSpaceConfigured = true;
    }

    // Matches lines whose text ends with " - " followed by the message, whatever comes before the
    // separator.
    bool logHas(const QString &text) const
    {
        for (const LogLine &line : window->activityLog().lines()) {
            if (line.text.endsWith(u" - "_s + text))
                return true;
        }
        return false;
    }

    // The tray host is set before startUp, so anything start-up does with the tray reaches it;
    // null is the default. Loading may take up to 20 seconds.
    void start(TrayHost *tray = nullptr)
    {
        window = std::make_unique<MainWindow>(world.store, world.context, offline);
        window->setTrayHost(tray);
        window->startUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isLoaded(); }, 20000));
    }

    // S1X gets one unread and one read item, and S2Y one unread item, so each subscription starts
    // with 1 Unread.
    void addTwoSubscriptions()
    {
        world.addSubscription(u"S1X"_s, u"Daily"_s);
        world.cacheItems(u"S1X"_s, {{u"one"_s, kUnread}, {u"two"_s, kRead}});
        world.addSubscription(u"S2Y"_s, u"Weekly"_s);
        world.cacheItems(u"S2Y"_s, {{u"three"_s, kUnread}});
    }

    // Walks only the rows the view shows, through indexBelow, so a node under a collapsed parent
    // is not found and an invalid index comes back; each row carries its NewsNode pointer at
    // Qt::UserRole + 1.
    QModelIndex indexOf(const NewsNode *node) const
    {
        QTreeView *view = window->treeView();
        for (QModelIndex index = view->model()->index(0, 0); index.isValid();
             index = view->indexBelow(index)) {
            if (index.data(Qt::UserRole + 1).value<NewsNode *>() == node)
                return index;
        }
        return {};
    }

    // Fails the test through ASSERT if the node has no visible row.
    void click(const NewsNode *node, Qt::MouseButton button = Qt::LeftButton)
    {
        const QModelIndex index = indexOf(node);
        ASSERT_TRUE(index.isValid());
        QTreeView *view = window->treeView();
        // Near the start of the title: a row is as wide as the widest title and may run on past
        // the viewport's edge.
        const QRect row = view->visualRect(index);
        QTest::mouseClick(view->viewport(), button, {}, QPoint(row.left() + 8, row.center().y()));
    }

    FeedWorld world;
    OfflineQuery offline;
    std::unique_ptr<MainWindow> window;
};

// With nothing stored, start-up creates just the default group and selects it, and the first log
// line announces the start with the version text.
TEST_F(MainWindowTest, StartsOnAnEmptyDataHome)
{
    start();
    NewsTree &tree = window->tree();
    ASSERT_EQ(tree.rootCount(), 1);
    EXPECT_EQ(tree.root(0)->key(), world.context.defaultGroupId);
    EXPECT_EQ(tree.selected(), tree.root(0));
    ASSERT_FALSE(window->activityLog().lines().isEmpty());
    const LogLine line = window->activityLog().lines().first();
    EXPECT_TRUE(line.text.endsWith(u" - Starting Brindle "_s + world.context.versionText))
        << line.text.toStdString();
    EXPECT_EQ(line.iconKey, u"tray_icon"_s);
    // Start-up ends by queueing the version check, and nothing else.
    for (const DownloadEntry &entry : window->scheduler().queue().entries())
        EXPECT_EQ(entry.action, u"VERSION_CHECK"_s);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return logHas(u"Unable to download version check information"_s); }, 20000));

    // The version panel shows the version text followed by a space.
    EXPECT_EQ(window->statusText(u"ver"_s), world.context.versionText + u' ');
    EXPECT_EQ(window->statusIconKey(u"ver"_s), u"tray_icon"_s);
    EXPECT_EQ(window->statusText(u"net"_s), u"Offline"_s);
    EXPECT_EQ(window->statusIconKey(u"net"_s), u"net_offline"_s);
    EXPECT_EQ(window->statusText(u"user"_s), u"Single user settings "_s);
    // Nothing to update yet.
    EXPECT_FALSE(window->popupAction(PopupMenuState::UpdateAll)->isEnabled());
    // The start page is the local about page while offline.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->pageView()->currentUrl().toString().endsWith(u"rss_about.htm"_s); },
        20000));
}

// With Check At Startup at 1, each stored subscription is queued before the version check, which
// comes last.
TEST_F(MainWindowTest, StartsWithStoredSubscriptionsAndQueuesThemWhenAskedTo)
{
    addTwoSubscriptions();
    world.setOption(u"Check At Startup"_s, 1);
    start();
    NewsTree &tree = window->tree();
    const NewsNode *daily = tree.subscription(u"S1X"_s);
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->childCount(), 2);
    EXPECT_TRUE(daily->text().startsWith(u"Daily ("_s)) << daily->text().toStdString();
    EXPECT_TRUE(daily->text().contains(u"1 Unread"_s)) << daily->text().toStdString();
    EXPECT_TRUE(tree.subscription(u"S2Y"_s)->text().contains(u"1 Unread"_s));
    // Both subscriptions, then the version check that ends the start.
    ASSERT_EQ(window->scheduler().queue().size(), 3);
    EXPECT_EQ(window->scheduler().queue().entries().last().action, u"VERSION_CHECK"_s);
    EXPECT_TRUE(window->popupAction(PopupMenuState::UpdateAll)->isEnabled());
    // The first node is selected and collapsed; no subscription page was written for it.
    EXPECT_EQ(tree.selected(), tree.root(0));
    EXPECT_FALSE(tree.root(0)->isExpanded());
    // The selection is the group, so no page was written into the S1X custom folder.
    EXPECT_FALSE(QFile::exists(world.context.customFolder + u"S1X/"_s + pageFileName()));
}

TEST_F(MainWindowTest, ClickingAnItemShowsItsPageAndMarksItRead)
{
    addTwoSubscriptions();
    start();
    NewsTree &tree = window->controller().tree();
    // Start-up leaves the first node, the group, collapsed.
    tree.setExpanded(tree.subscription(u"S1X"_s)->parent(), true);
    tree.setExpanded(tree.subscription(u"S1X"_s), true);
    // Any page left from start-up is removed, so the wait below only succeeds once the click
    // writes a new one.
    const QString page = world.context.customFolder + pageFileName();
    QFile::remove(page);
    click(tree.item(u"S1X"_s, 1));
    // The default item template writes its page into the custom folder itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(page); }, 20000));
    EXPECT_TRUE(ReadTextFile(page).contains(u"<BODY class=\"style1\">"_s));
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kRead);
    // The clicked item was the unread one; with it read, the counts drop to 0 unread of 2.
    EXPECT_EQ(tree.subscription(u"S1X"_s)->text(), u"Daily (0 New, 0 Unread, 2 Total)"_s);
    EXPECT_FALSE(tree.item(u"S1X"_s, 1)->isBold());
}

TEST_F(MainWindowTest, TheExpandArrowNeitherSelectsNorShowsAPage)
{
    addTwoSubscriptions();
    start();
    NewsTree &tree = window->tree();
    QTreeView *view = window->treeView();
    // Subscriptions without templates of their own share the page file of the default one.
    const QString page = world.context.customFolder + pageFileName();
    // Clicks half an indentation left of the node's own rectangle, on its expand arrow rather than
    // its title.
    const auto clickArrow = [&](const NewsNode *node) {
        const QRect item = view->visualRect(indexOf(node));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(item.left() - view->indentation() / 2, item.center().y()));
    };
    const NewsNode *group = tree.root(0);
    clickArrow(group);
    ASSERT_TRUE(group->isExpanded());
    // The group was already selected, so the arrow only opens it.
    EXPECT_EQ(tree.selected(), group);

    click(tree.subscription(u"S2Y"_s)); // its page, as a click on the title shows
    ASSERT_EQ(tree.selected(), tree.subscription(u"S2Y"_s));
    ASSERT_TRUE(QFile::exists(page));
    // The page is removed so that any page written by an arrow click would show up again below.
    ASSERT_TRUE(QFile::remove(page));

    // Another node's arrow, open and closed again; then the selected node's own arrow.
    const NewsNode *daily = tree.subscription(u"S1X"_s);
    clickArrow(daily);
    EXPECT_TRUE(daily->isExpanded());
    clickArrow(daily);
    EXPECT_FALSE(daily->isExpanded());
    clickArrow(tree.subscription(u"S2Y"_s));
    EXPECT_TRUE(tree.subscription(u"S2Y"_s)->isExpanded());
    EXPECT_EQ(tree.selected(), tree.subscription(u"S2Y"_s));
    // The arrows opened and closed nodes but neither changed the selection nor wrote the page.
    EXPECT_FALSE(QFile::exists(page));
}

// The activity log is switched on so that all four panels are laid out and can be checked.
TEST_F(MainWindowTest, ControlsSitInWhiteFramesAndTheWindowsHaveTheProgramsIcon)
{
    world.setOption(u"Show Activity Log"_s, 1);
    start();
    QWidget *central = window->centralWidget();
    const QImage shot = central->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const auto white = [&](const QPoint &point) {
        return QColor(shot.pixel(point)) == QColor(Qt::white);
    };
    const struct
    {
        const char *panel;
        QWidget *control;
    } framed[] = {{"pnlTV", window->treeView()},
                  {"pnlBrowse", window->pageView()},
                  {"pnlTitle", window->titlePanel()},
                  {"pnlLog", window->logView()}};
    for (const auto &c : framed) {
        SCOPED_TRACE(c.panel);
        const QWidget *panel = central->findChild<QWidget *>(QString::fromLatin1(c.panel));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        const QRect inner = c.control->geometry();
        // Each control sits inside its panel with a 2 px margin on every side.
        EXPECT_EQ(inner, panel->geometry().adjusted(2, 2, -2, -2));
        // The 2 px around the control are the panel's white, on all four sides.
        const QPoint middle = inner.center();
        // Every sample point falls within the 2 px margin on its side.
        EXPECT_TRUE(white({inner.left() - 1, middle.y()}));
        EXPECT_TRUE(white({inner.right() + 2, middle.y()}));
        EXPECT_TRUE(white({middle.x(), inner.top() - 2}));
        EXPECT_TRUE(white({middle.x(), inner.bottom() + 1}));
    }
    // The page's own left and top edges are covered by the white strips.
    const QRect page = window->pageView()->geometry();
    EXPECT_TRUE(white({page.left() + 1, page.center().y()}));
    EXPECT_TRUE(white({page.center().x(), page.top()}));

    // The status bar's user panel shows its picture.
    const QWidget *user = window->statusBar()->findChild<QWidget *>(u"user"_s);
    ASSERT_NE(user, nullptr);
    const QLabel *picture = user->findChild<QLabel *>();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(picture->pixmap().isNull());

    // The program's icon, on the application: every dialog takes it.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().pixmap(32, 32).isNull());
    // The window uses the very icon set on the application, the same cache key.
    EXPECT_EQ(window->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// Only the value 1 turned on the start-up check in the test above; -1 leaves the queue without a
// single RSS entry.
TEST_F(MainWindowTest, CheckAtStartupStoredAsTrueQueuesNothing)
{
    addTwoSubscriptions();
    world.setOption(u"Check At Startup"_s, -1);
    start();
    for (const DownloadEntry &entry : window->scheduler().queue().entries())
        EXPECT_NE(entry.action, u"RSS"_s);
}

// A custom.ini file in a subscription's custom folder marks it as having custom content; the three
// check actions queue packages for the selected one, for those without content and for all.
TEST_F(MainWindowTest, CustomContentEntriesQueuePackages)
{
    addTwoSubscriptions();
    QDir().mkpath(world.context.customFolder + u"S2Y"_s);
    ASSERT_GT(WriteTextFile(world.context.customFolder + u"S2Y/custom.ini"_s, u"[custom]"_s), 0);
    start();
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S2Y"_s));
    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S2Y"_s)));
    QAction *selected = window->customContentMenuAction(PopupMenuState::CheckSelected);
    EXPECT_EQ(selected->text(), u"Check Weekly (Update)"_s);
    const auto queuedPackages = [&] {
        QStringList ids;
        for (const DownloadEntry &entry : window->scheduler().queue().entries()) {
            if (entry.action == u"CUSTOM"_s)
                ids << entry.siteId;
        }
        return ids;
    };
    // The queue is emptied before each trigger, so only the entries that action added are
    // returned.
    const auto run = [&](QAction *action) {
        window->scheduler().queue() = DownloadQueue();
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        return queuedPackages();
    };
    EXPECT_EQ(run(selected), QStringList{u"S2Y"_s});
    EXPECT_TRUE(logHas(u"Adding 'Custom Content' request to download queue for Weekly"_s));
    // S1X has no custom.ini, so only S1X is queued as a subscription without content.
    EXPECT_EQ(run(window->customContentMenuAction(PopupMenuState::CheckWithoutContent)),
              QStringList{u"S1X"_s});
    EXPECT_EQ(run(window->customContentMenuAction(PopupMenuState::CheckAll)),
              (QStringList{u"S1X"_s, u"S2Y"_s}));
    // Queueing starts the scheduler's queue timer.
    EXPECT_TRUE(window->scheduler().isQueueTimerOn());

    // With a group as the popup's origin, checking the selected subscription no longer applies,
    // while checking all still does.
    window->setUpPopup(PopupOrigin::forNode(tree.root(0)));
    EXPECT_FALSE(selected->isEnabled());
    EXPECT_TRUE(window->customContentMenuAction(PopupMenuState::CheckAll)->isEnabled());
}

// setUpPopup enables and names the entries by the kind of node it was set up for: a group, a
// subscription, an item or empty space.
TEST_F(MainWindowTest, PopupFollowsTheKindOfNode)
{
    addTwoSubscriptions();
    start();
    NewsTree &tree = window->tree();
    const auto mark = [this](int i) { return window->popupAction(i); };

    window->setUpPopup(PopupOrigin::forNode(tree.root(0)));
    EXPECT_FALSE(mark(PopupMenuState::MarkRead)->isEnabled());
    EXPECT_TRUE(window->groupMenuAction(PopupMenuState::GroupDelete)->isEnabled());
    EXPECT_FALSE(window->subscriptionMenuAction(PopupMenuState::SubscriptionDelete)->isEnabled());

    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S1X"_s)));
    EXPECT_EQ(mark(PopupMenuState::MarkRead)->text(), u"Mark all items in Daily as Read"_s);
    EXPECT_TRUE(mark(PopupMenuState::MarkUnread)->isEnabled());
    EXPECT_TRUE(window->subscriptionMenuAction(PopupMenuState::SubscriptionDelete)->isEnabled());
    EXPECT_TRUE(window->subscriptionMenuAction(PopupMenuState::SubscriptionUpdate)->isEnabled());
    EXPECT_FALSE(window->groupMenuAction(PopupMenuState::GroupDelete)->isEnabled());
    EXPECT_TRUE(window->subscriptionMenuAction(PopupMenuState::SubscriptionEdit)->isEnabled());
    EXPECT_TRUE(window->subscriptionMenuAction(PopupMenuState::SubscriptionAdd)->isEnabled());
    EXPECT_FALSE(window->groupMenuAction(PopupMenuState::GroupEdit)->isEnabled());
    EXPECT_TRUE(window->groupMenuAction(PopupMenuState::GroupAdd)->isEnabled());
    EXPECT_TRUE(mark(PopupMenuState::Settings)->isEnabled());

    // Item 2 is the read one, so marking it read is disabled and marking it unread is not.
    window->setUpPopup(PopupOrigin::forNode(tree.item(u"S1X"_s, 2))); // a read item
    EXPECT_EQ(mark(PopupMenuState::MarkRead)->text(), u"Mark as Read"_s);
    EXPECT_FALSE(mark(PopupMenuState::MarkRead)->isEnabled());
    EXPECT_TRUE(mark(PopupMenuState::MarkUnread)->isEnabled());

    // A right click on empty tree space opens the popup set up for it.
    QTreeView *view = window->treeView();
    // A point at the bottom left of the viewport, below the two top rows, hits no node.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                      QPoint(5, view->viewport()->height() - 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->popupMenu()->isVisible(); }, 20000));
    EXPECT_EQ(mark(PopupMenuState::MarkRead)->text(), u"Mark As Read"_s);
    EXPECT_FALSE(mark(PopupMenuState::MarkRead)->isEnabled());
    EXPECT_FALSE(mark(PopupMenuState::MarkUnread)->isEnabled());
    window->popupMenu()->close();

    // The popup holds exactly PopupMenuState::EntryCount actions, and Exit sits at its named
    // index.
    EXPECT_EQ(window->popupMenu()->actions().size(), PopupMenuState::EntryCount);
    EXPECT_EQ(window->popupMenu()->actions().at(PopupMenuState::Exit)->text(), u"Exit"_s);
    // Separators carry no text: some styles would draw it.
    const QAction *separator = window->popupMenu()->actions().at(2);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty());
}

// Marking unread on a subscription also turns its read item back to unread, giving 2 Unread.
TEST_F(MainWindowTest, MarkAsUnreadFromThePopupMarksEveryItem)
{
    addTwoSubscriptions();
    start();
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S1X"_s));
    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S1X"_s)));
    window->popupAction(PopupMenuState::MarkUnread)->trigger();
    EXPECT_EQ(world.itemValue(u"S1X"_s, 2, u"Tag"_s), kUnread);
    EXPECT_TRUE(tree.subscription(u"S1X"_s)->text().contains(u"2 Unread"_s));
}

// Deleting the only subscription, once the asker says Yes, removes it from the tree and the store,
// disables Update All and brings the local about page back.
TEST_F(MainWindowTest, DeletingTheLastSubscriptionsAfterYes)
{
    world.addSubscription(u"S1X"_s, u"Daily"_s);
    world.cacheItems(u"S1X"_s, {{u"one"_s, kUnread}});
    start();
    YesAsker asker;
    window->setQuestionAsker(&asker);
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S1X"_s));
    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S1X"_s)));
    window->subscriptionMenuAction(PopupMenuState::SubscriptionDelete)->trigger();

    ASSERT_EQ(asker.asked.size(), 1);
    EXPECT_EQ(asker.asked[0],
              u"Delete Subscription...|"_s + deleteSubscriptionQuestion(u"Daily"_s));
    EXPECT_EQ(tree.subscription(u"S1X"_s), nullptr);
    EXPECT_FALSE(world.subscriptions().siteIds().contains(u"S1X"_s));
    EXPECT_FALSE(window->popupAction(PopupMenuState::UpdateAll)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->pageView()->currentUrl().toString().endsWith(u"rss_about.htm"_s); },
        20000));
}

// The default group is refused without a question: the user is only told, with a message under the
// Delete Group title, and the tree keeps its one group.
TEST_F(MainWindowTest, TheDefaultGroupIsNotDeleted)
{
    start();
    YesAsker asker;
    window->setQuestionAsker(&asker);
    NewsTree &tree = window->tree();
    tree.setSelected(tree.root(0));
    window->setUpPopup(PopupOrigin::forNode(tree.root(0)));
    window->groupMenuAction(PopupMenuState::GroupDelete)->trigger();
    EXPECT_TRUE(asker.asked.isEmpty());
    EXPECT_EQ(asker.told, QStringList{u"Delete Group..."_s});
    EXPECT_EQ(tree.rootCount(), 1);
}

// Placement is stored in twips; a stored 500 by 400 window comes back at 640 by 480, and one
// starting left of the screen is moved back onto it.
TEST_F(MainWindowTest, AStoredPlacementComesBackAtLeastMinimalAndOnTheScreen)
{
    // 500 x 400 pixels, partly off the left edge of the screen.
    const auto store = [this](const QString &name, int pixels) {
        world.store.SetValue(world.context.hive, world.context.rootKey, name, pixelsToTwips(pixels),
                             TypeNumber);
    };
    store(u"frmMainWidth"_s, 500);
    store(u"frmMainHeight"_s, 400);
    store(u"frmMainLeft"_s, -300);
    store(u"frmMainTop"_s, 20);
    start();
    EXPECT_EQ(window->width(), 640);
    EXPECT_EQ(window->height(), 480);
    EXPECT_GE(window->frameGeometry().left(), 0);
}

// Closing stores the window width in twips.
TEST_F(MainWindowTest, ClosingSavesThePlacement)
{
    start();
    window->close();
    EXPECT_EQ(world.store.GetValue(world.context.hive, world.context.rootKey, u"frmMainWidth"_s)
                  .toNumber(),
              pixelsToTwips(window->width()));
}

// The start page is the one whose view carries the INIT tag; both a load that cannot connect and
// one stopped while waiting must switch to the local about page and clear the tag.
TEST_F(MainWindowTest, AnOnlineStartPageThatFailsGivesWayToTheLocalOne)
{
    start();
    PageViewWidget *view = window->pageView();
    // A server that takes the connection and never answers: the load is stopped without an
    // error, which must end the start page just as a failure does.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString silentAddress =
        u"http://127.0.0.1:%1/about.htm"_s.arg(QString::number(silent.serverPort()));
    for (const bool stopIt : {false, true}) {
        SCOPED_TRACE(stopIt ? "stopped" : "unreachable");
        // The blank page's own end must be reported before the tag is set, or it would end the
        // start page as loaded.
        bool blankEnded = false;
        view->navigateToAddress(u"about:blank"_s, [&] { blankEnded = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return blankEnded; }, 20000));
        view->setTag(u"INIT"_s);
        // Nothing listens on port 1, so the first round fails to connect; the second round uses
        // the silent server.
        view->navigateToAddress(stopIt ? silentAddress : u"http://127.0.0.1:1/about.htm"_s, {});
        if (stopIt) {
            // The stop only comes once the silent server has the connection, so the load really
            // was under way.
            ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 20000));
            view->stop();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->currentUrl().toString().endsWith(u"rss_about.htm"_s); }, 20000));
        EXPECT_TRUE(view->tag().isEmpty());
    }
}

// Here no start() and no wait: the tag is read straight after startUp, before any check of the
// connection could change the start page.
TEST_F(MainWindowTest, OnlineAtStartUpTheOnlinePageComesFirst)
{
    world.context.webSpaceBase = u"http://127.0.0.1:1/"_s; // nothing listens there
    world.addSubscription(u"S1X"_s, u"Daily"_s); // with none, the local page says how to begin
    OnlineQuery online;
    window = std::make_unique<MainWindow>(world.store, world.context, online);
    window->startUp();
    // Before the connection monitor's first check.
    EXPECT_EQ(window->pageView()->tag(), u"INIT"_s);
}

// The add dialog is application modal; when it closes, the window counts the subscriptions again,
// so one added while the dialog was open enables Update All.
TEST_F(MainWindowTest, TheAddDialogOpensFromThePopupAndRecountsOnClosing)
{
    start();
    ASSERT_FALSE(window->popupAction(PopupMenuState::UpdateAll)->isEnabled());
    window->setUpPopup(PopupOrigin::forNode(window->tree().root(0)));
    QAction *add = window->subscriptionMenuAction(PopupMenuState::SubscriptionAdd);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    AddSiteDialog *dialog = window->addSiteDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    world.addSubscription(u"S1X"_s, u"Daily"_s); // as a check and "Add Site" would
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(window->popupAction(PopupMenuState::UpdateAll)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->addSiteDialog() == nullptr; }, 20000));
}

// The popup's edit entry opens the properties dialog for the selected subscription; the group
// entries open the group dialog in edit or add mode, and each dialog is released once closed.
TEST_F(MainWindowTest, PropertiesAndGroupDialogsOpenFromThePopup)
{
    world.addSubscription(u"S1X"_s, u"Probe Feed"_s);
    start();
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S1X"_s));
    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S1X"_s)));
    window->subscriptionMenuAction(PopupMenuState::SubscriptionEdit)->trigger();
    EditSiteDialog *edit = window->editSiteDialog();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), u"Subscription Properties For Probe Feed..."_s);
    EXPECT_EQ(edit->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(edit->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    QTest::mouseClick(edit->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->editSiteDialog() == nullptr; }, 20000));

    tree.setSelected(tree.root(0));
    window->setUpPopup(PopupOrigin::forNode(tree.root(0)));
    ASSERT_TRUE(window->groupMenuAction(PopupMenuState::GroupEdit)->isEnabled());
    window->groupMenuAction(PopupMenuState::GroupEdit)->trigger();
    GroupDialog *group = window->groupDialog();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->frame()->title(), u"Edit Group Name"_s);
    EXPECT_EQ(group->nameBox()->text(), u"Subscriptions"_s);
    QTest::mouseClick(group->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->groupDialog() == nullptr; }, 20000));

    window->groupMenuAction(PopupMenuState::GroupAdd)->trigger();
    group = window->groupDialog();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->windowTitle(), u"Group Control..."_s);
    EXPECT_EQ(group->frame()->title(), u"Add Group Name"_s);
    EXPECT_TRUE(group->nameBox()->text().isEmpty());
    QTest::keyClicks(group->nameBox(), u"Science"_s);
    QTest::mouseClick(group->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->groupDialog() == nullptr; }, 20000));
    ASSERT_EQ(tree.rootCount(), 2);
    EXPECT_EQ(tree.root(1)->text(), u"Science"_s);
}

// Stands in for the desktop's browser: records the web addresses handed over.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Registers this object as the handler of the four schemes, so QDesktopServices sends their
    // addresses to the open slot named here instead of to the desktop; the slot is found by name,
    // which needs Q_OBJECT and the moc file included at the end.
    UrlRecorder()
    {
        for (const QString &scheme : {u"http"_s, u"https"_s, u"file"_s, u"ftp"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregisters the four schemes again, so the desktop handlers do not point at a destroyed
    // object after the test.
    ~UrlRecorder() override
    {
        for (const QString &scheme : {u"http"_s, u"https"_s, u"file"_s, u"ftp"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// With External Browser switched on in the properties, a click on the title panel's link hands an
// http address to the desktop, and an ftp one is not handed over.
TEST_F(MainWindowTest, ExternalBrowserSetInThePropertiesSendsTheTitleLinkToTheDesktop)
{
    world.addSubscription(u"S1X"_s, u"Probe Feed"_s);
    world.cacheItems(u"S1X"_s, {{u"one"_s, kUnread}, {u"two"_s, kUnread}});
    world.subscriptions().setItemText(u"S1X"_s, 1, u"Link"_s, u"http://example.org/one"_s);
    world.subscriptions().setItemText(u"S1X"_s, 2, u"Link"_s, u"ftp://example.org/two"_s);
    start();
    UrlRecorder desktop;
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S1X"_s));
    window->setUpPopup(PopupOrigin::forNode(tree.subscription(u"S1X"_s)));
    window->subscriptionMenuAction(PopupMenuState::SubscriptionEdit)->trigger();
    EditSiteDialog *edit = window->editSiteDialog();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    QTest::mouseClick(edit->optionBox(0), Qt::LeftButton); // default → on
    QTest::mouseClick(edit->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->editSiteDialog() == nullptr; }, 20000));
    EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"External Browser"_s).toNumber(), 1);

    tree.setExpanded(tree.subscription(u"S1X"_s)->parent(), true);
    tree.setExpanded(tree.subscription(u"S1X"_s), true);
    QLabel *link = window->titlePanel()->linkLabel();
    click(tree.item(u"S1X"_s, 1));
    ASSERT_EQ(link->text(), u"http://example.org/one"_s);
    // The click lands 2 px from the label's left edge, on the start of the link text.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(u"http://example.org/one"_s)});

    // Only web addresses leave the program.
    click(tree.item(u"S1X"_s, 2));
    ASSERT_EQ(link->text(), u"ftp://example.org/two"_s);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
    EXPECT_EQ(desktop.opened.size(), 1);
}

// Moving with the arrow key selects at once, but the item is only shown and marked read once the
// key is released.
TEST_F(MainWindowTest, KeyboardMovesShowThePageWhenTheKeyComesUp)
{
    addTwoSubscriptions();
    start();
    NewsTree &tree = window->tree();
    tree.setExpanded(tree.subscription(u"S1X"_s)->parent(), true);
    tree.setExpanded(tree.subscription(u"S1X"_s), true);
    QTreeView *view = window->treeView();
    view->setCurrentIndex(indexOf(tree.subscription(u"S1X"_s)));
    view->setFocus();

    QTest::keyPress(view, Qt::Key_Down);
    EXPECT_EQ(tree.selected(), tree.item(u"S1X"_s, 1));
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kUnread); // still held down
    QTest::keyRelease(view, Qt::Key_Down);
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kRead);
    // Item 2 was stored as read from the start and stays so.
    EXPECT_EQ(world.itemValue(u"S1X"_s, 2, u"Tag"_s), kRead);
    EXPECT_TRUE(tree.subscription(u"S1X"_s)->text().contains(u"0 Unread"_s));
}

// Drags a splitter bar so that its top-left corner would land on target (central widget
// coordinates), without releasing it.
void dragTo(SplitterBar *bar, const QPoint &target)
{
    // The grab point is where the bar is held; the move's local position is the target less the
    // bar's position, plus the grab, so for a bar at x 120 dragged to x 300 it is 181 and the
    // bar's corner lands at 300. The left button is held, so the bar takes it as a drag.
    const QPoint grab(1, 1);
    QMouseEvent move(QEvent::MouseMove, target - bar->pos() + grab, bar->mapToGlobal(grab),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
}

// Presses at the same grab point dragTo assumes, which starts a drag.
void pressOn(SplitterBar *bar)
{
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 1));
}

// The vertical bar keeps the tree's minimum width on both of its sides; the horizontal bar keeps
// at least 90 px above it. Each stores its position in twips on release.
TEST_F(MainWindowTest, SplittersMoveOnlyWithinTheirLimitsAndStoreWhereTheyStop)
{
    world.setOption(u"Show Activity Log"_s, 1);
    start();
    const auto stored = [this](const QString &name) {
        return world.store.GetValue(world.context.hive, world.context.rootKey, name).toNumber();
    };
    SplitterBar *vertical = window->verticalSplitter();
    // Nothing is stored on a first run, so the bar starts at the tree's minimum width.
    EXPECT_EQ(vertical->x(), twipsToPixels(layout::kTreeMinimum)); // first run
    const int width = vertical->parentWidget()->width();

    pressOn(vertical);
    EXPECT_TRUE(vertical->isDragged());
    dragTo(vertical, QPoint(300, vertical->y()));
    EXPECT_EQ(vertical->x(), 300);
    // The tree ends left of the bar and the page starts right of it.
    EXPECT_LT(window->treeView()->geometry().right(), 300);
    EXPECT_GT(window->pageView()->x(), 300);
    // Closer than the tree's minimum width to either side: the bar stays put.
    dragTo(vertical, QPoint(twipsToPixels(layout::kTreeMinimum), vertical->y()));
    EXPECT_EQ(vertical->x(), 300);
    dragTo(vertical, QPoint(width - twipsToPixels(layout::kTreeMinimum), vertical->y()));
    EXPECT_EQ(vertical->x(), 300);
    QTest::mouseRelease(vertical, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(vertical->isDragged());
    EXPECT_EQ(stored(u"V Splitter Position"_s), pixelsToTwips(300));

    SplitterBar *horizontal = window->horizontalSplitter();
    ASSERT_TRUE(horizontal->isVisible());
    const int logTop = window->logView()->y();
    // 60 px higher, which makes the log 60 px taller.
    const int newTop = horizontal->y() - 60;
    pressOn(horizontal);
    dragTo(horizontal, QPoint(horizontal->x(), newTop));
    EXPECT_EQ(horizontal->y(), newTop);
    EXPECT_EQ(window->logView()->y(), logTop - 60);
    // The vertical bar reaches down to the new top of the horizontal one.
    EXPECT_EQ(vertical->geometry().bottom() + 1, newTop); // the vertical bar ends at the new top
    dragTo(horizontal, QPoint(horizontal->x(), 80));      // above the 90 px limit
    EXPECT_EQ(horizontal->y(), newTop);
    QTest::mouseRelease(horizontal, Qt::LeftButton, {}, QPoint(1, 1));
    const int outerHeight = window->frameGeometry().height();
    // The height the window has below its central widget: the status bar.
    const int statusBar =
        window->height() - vertical->parentWidget()->height() - vertical->parentWidget()->y();
    // The horizontal bar is stored as its distance from the bottom of the outer frame, less the
    // status bar: outerHeight − statusBar − newTop.
    EXPECT_EQ(stored(u"H Splitter Position"_s), pixelsToTwips(outerHeight - statusBar - newTop));

    // The log keeps its height when the window grows.
    const int logHeight = window->logView()->height();
    // The extra 100 px go to the area above, so the bar moves down by 100 and the log keeps its
    // height.
    window->resize(window->width(), window->height() + 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return horizontal->y() == newTop + 100; }, 20000));
    EXPECT_EQ(window->logView()->height(), logHeight);
}

// With Close To Tray on, the user's close and minimising both send the window to the tray,
// animated, and the tray menu brings it back or exits.
TEST_F(MainWindowTest, CloseAndMinimiseGoToTheTrayOnlyWhenAskedTo)
{
    world.setOption(u"Close To Tray"_s, 1);
    RecordingTray tray;
    start(&tray);
    ASSERT_TRUE(tray.calls.isEmpty());

    // The user's close goes to the tray and saves nothing.
    window->close();
    EXPECT_EQ(tray.calls, QStringList{u"send animated"_s});
    EXPECT_TRUE(world.store.GetValue(world.context.hive, world.context.rootKey, u"frmMainWidth"_s)
                    .isMissing());

    tray.calls.clear();
    window->showMinimized();
    EXPECT_EQ(tray.calls, QStringList{u"send animated"_s});
    tray.calls.clear();
    // Marked as a restore from the tray first, so showing the window again only clears the popups.
    window->setRestoringFromTray();
    window->showNormal();
    EXPECT_EQ(tray.calls, QStringList{u"clear popups"_s});

    // The tray menu's first entry brings the window back.
    QStringList trayMenu;
    for (const QAction *action : window->trayMenu()->actions())
        trayMenu << (action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(trayMenu, (QStringList{u"Open Brindle"_s, u"-"_s, u"Settings"_s, u"-"_s,
                                     u"Update ALL Subscriptions"_s, u"-"_s, u"Exit"_s}));
    tray.calls.clear();
    window->trayMenu()->actions().at(0)->trigger();
    EXPECT_EQ(tray.calls, QStringList{u"get"_s});

    // Exit is the program's own close: it ends, removes the icon and saves the placement.
    tray.calls.clear();
    // Exit is the last tray menu entry.
    window->trayMenu()->actions().last()->trigger();
    EXPECT_EQ(tray.calls, QStringList{u"remove"_s});
    EXPECT_FALSE(world.store.GetValue(world.context.hive, world.context.rootKey, u"frmMainWidth"_s)
                     .isMissing());
}

// With Auto Minimise too, start-up sends the window to the tray with a single call and no
// animation; it is not waited for to be exposed.
TEST_F(MainWindowTest, MinimisingAtStartUpSendsToTheTrayWithoutAnimation)
{
    world.setOption(u"Close To Tray"_s, 1);
    world.setOption(u"Auto Minimise"_s, 1);
    RecordingTray tray;
    window = std::make_unique<MainWindow>(world.store, world.context, offline);
    window->setTrayHost(&tray);
    window->startUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isLoaded(); }, 20000));
    EXPECT_EQ(tray.calls, QStringList{u"send"_s});
}

// Two locks on one data home: the first holds it and the second cannot take it.
TEST(SingleInstance, ASecondLockOnTheSameDataHomeFails)
{
    QTemporaryDir home;
    SingleInstanceLock first(home.path());
    ASSERT_TRUE(first.acquire());
    SingleInstanceLock second(home.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_EQ(alreadyRunningText(u"Brindle"_s), u"Brindle already running.."_s);
    EXPECT_EQ(alreadyRunningTitle(), u"Error..."_s);
}

// The program runs as a process of its own on the offscreen platform while this test holds the
// lock file for the same home; it must report on its error output that it is already running and
// create no machine.db.
TEST(SingleInstance, TheProgramRefusesToStartTwiceAndWritesNothing)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    QDir().mkpath(home);
    QLockFile held(SingleInstanceLock::lockFileName(home));
    ASSERT_TRUE(held.tryLock(0));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BRINDLE_PROGRAM), {u"--home"_s, home});
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray errors;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            errors += program.readAllStandardError();
            return errors.contains("Brindle already running..");
        },
        30000));
    EXPECT_FALSE(QFile::exists(home + u"/machine.db"_s));
    // Killed whatever state it is in, then waited for, so no process outlives the test.
    program.kill();
    program.waitForFinished(30000);
}

} // namespace

// The reading keys act on the tree: Ctrl+M marks the subscription read, N and Space walk to the
// next unread item, F5 and Shift+F5 queue updates, and Delete asks only for a subscription or
// group.
TEST_F(MainWindowTest, ReadingKeysWalkTheUnreadItemsAndActOnTheSelection)
{
    addTwoSubscriptions();
    start();
    YesAsker asker;
    window->setQuestionAsker(&asker);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    NewsTree &tree = window->tree();
    QTreeView *view = window->treeView();
    view->setFocus();
    // Collects only RSS entries, leaving out the version check queued at start-up.
    const auto queued = [&] {
        QStringList ids;
        for (const DownloadEntry &entry : window->scheduler().queue().entries()) {
            if (entry.action == u"RSS")
                ids << entry.siteId;
        }
        return ids;
    };

    // Ctrl+M on an item marks its whole subscription read.
    tree.setSelected(tree.item(u"S1X"_s, 2));
    // Marking read moves the selection from the item up to its subscription.
    QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(tree.selected(), tree.subscription(u"S1X"_s));
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kRead);

    // N goes on to the next unread item, in the next subscription; its page shows on key up.
    QTest::keyClick(view, Qt::Key_N);
    EXPECT_EQ(tree.selected(), tree.item(u"S2Y"_s, 1));
    EXPECT_EQ(world.itemValue(u"S2Y"_s, 1, u"Tag"_s), kRead);
    EXPECT_TRUE(view->currentIndex().isValid());
    EXPECT_EQ(view->currentIndex(), indexOf(tree.item(u"S2Y"_s, 1)));
    // Nothing unread is left: Space keeps the selection.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(tree.selected(), tree.item(u"S2Y"_s, 1));

    // F5 updates the selected item's subscription, Shift+F5 every one.
    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_EQ(queued(), QStringList{u"S2Y"_s});
    QTest::keyClick(view, Qt::Key_F5, Qt::ShiftModifier);
    // S2Y waits already: it keeps its place and is not queued twice.
    EXPECT_EQ(queued(), (QStringList{u"S2Y"_s, u"S1X"_s}));

    // Delete asks only for a subscription or a group, never for an item.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(asker.asked.isEmpty());
    tree.setSelected(tree.subscription(u"S2Y"_s));
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(asker.asked.size(), 1);
    EXPECT_EQ(asker.asked[0],
              u"Delete Subscription...|"_s + deleteSubscriptionQuestion(u"Weekly"_s));
    EXPECT_EQ(tree.subscription(u"S2Y"_s), nullptr);
}

// The import entry sits two places below Exit in the first menu, and export right after it; an
// import runs in the background and reports its summary through importFinished.
TEST_F(MainWindowTest, OpmlImportFromTheMenuAddsGroupsAndSubscriptionsToTheTree)
{
    start();
    // After the entries of old; later additions come after them.
    const QList<QAction *> menu = window->menuBar()->actions().first()->menu()->actions();
    qsizetype exit = -1;
    for (qsizetype i = 0; i < menu.size(); ++i) {
        if (menu.at(i)->text() == u"&Exit"_s)
            exit = i;
    }
    ASSERT_GE(exit, 0);
    ASSERT_GT(menu.size(), exit + 3);
    EXPECT_EQ(menu.at(exit + 2)->text(), u"Import subscriptions (OPML)..."_s);
    EXPECT_EQ(menu.at(exit + 3)->text(), u"Export subscriptions (OPML)..."_s);
    QAction *const import = menu.at(exit + 2);

    QSignalSpy finished(window->opmlCommands(), &OpmlCommands::importFinished);
    // importFile returns true when the import starts; a second call while one runs returns false,
    // and the menu's import entry stays disabled until it finishes.
    ASSERT_TRUE(window->opmlCommands()->importFile(QStringLiteral(BRINDLE_TEST_DATA) +
                                                   u"/opml_nested_folders.opml"_s));
    // Read on a thread of its own; a second import waits for the first.
    EXPECT_TRUE(window->opmlCommands()->isImporting());
    EXPECT_FALSE(import->isEnabled());
    EXPECT_FALSE(window->opmlCommands()->importFile(QStringLiteral(BRINDLE_TEST_DATA) +
                                                    u"/opml_nested_folders.opml"_s));
    ASSERT_TRUE(finished.wait(20000));
    // The summary text is the signal's first argument.
    const QString result = finished.at(0).at(0).toString();
    EXPECT_TRUE(import->isEnabled());
    EXPECT_TRUE(result.startsWith(u"Imported 4 subscriptions (2 new groups, 0 skipped)"_s))
        << result.toStdString();
    NewsTree &tree = window->tree();
    // An imported subscription's id is derived from its address, so siteIdForAddress finds its
    // node; it sits in the Tech group.
    NewsNode *planet =
        tree.subscription(siteIdForAddress(u"https://planet.example.org/rss20.xml"_s));
    ASSERT_NE(planet, nullptr);
    EXPECT_EQ(planet->parent()->text(), u"Tech"_s);
    EXPECT_TRUE(planet->text().startsWith(u"Planet Code"_s)) << planet->text().toStdString();
    EXPECT_TRUE(window->popupAction(PopupMenuState::UpdateAll)->isEnabled());

    QTemporaryDir out;
    // An empty return means the export succeeded; the file holds the imported address as an
    // xmlUrl.
    EXPECT_EQ(window->opmlCommands()->exportFile(out.filePath(u"all.opml"_s)), QString());
    QFile exported(out.filePath(u"all.opml"_s));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().contains("xmlUrl=\"https://planet.example.org/rss20.xml\""));
}

// The checkable web pictures entry lies after Exit in the first menu, and its state is kept in the
// options and read again by a new window.
TEST_F(MainWindowTest, WebPicturesAreSwitchedFromTheEndOfTheMenu)
{
    // Appended after the entries of old (other additions may follow it).
    const auto entry = [this]() -> QAction * {
        // Returns null when the entry is not found after Exit; an entry of that name before Exit
        // is not taken.
        const QList<QAction *> menu = window->menuBar()->actions().first()->menu()->actions();
        qsizetype exit = -1;
        for (qsizetype i = 0; i < menu.size(); ++i) {
            if (menu.at(i)->text() == u"&Exit"_s)
                exit = i;
            else if (exit >= 0 && menu.at(i)->text() == u"Show pictures from the web"_s)
                return menu.at(i);
        }
        return nullptr;
    };
    start();
    QAction *const pictures = entry();
    ASSERT_NE(pictures, nullptr);
    ASSERT_TRUE(pictures->isCheckable());
    // On in a fresh store.
    EXPECT_TRUE(pictures->isChecked());
    EXPECT_TRUE(window->pageView()->webPicturesShown());

    pictures->trigger();
    EXPECT_FALSE(window->pageView()->webPicturesShown());
    EXPECT_FALSE(Options(world.store, world.context).showsWebPictures());
    // Kept with the options: the next window starts with it off.
    window.reset();
    start();
    ASSERT_NE(entry(), nullptr);
    EXPECT_FALSE(entry()->isChecked());
    EXPECT_FALSE(window->pageView()->webPicturesShown());
}

// A local HTTP server serves a small feed; handing its address to a minimised window restores the
// window and opens the add dialog with the address filled in, which then checks the feed and shows
// its title.
TEST_F(MainWindowTest, AFeedHandedInOpensTheAddDialogCheckingIt)
{
    test::HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route(u"/handed.xml"_s,
                 test::HttpTestServer::ok("<rss><channel><title>Handed</title><item><title>a"
                                          "</title></item></channel></rss>"));
    start();
    window->showMinimized();
    window->subscribeTo(server.url(u"/handed.xml"_s));
    ASSERT_NE(window->addSiteDialog(), nullptr);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->addSiteDialog()->addressBox()->text(), server.url(u"/handed.xml"_s));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->addSiteDialog()->addSiteButton()->isEnabled(); }, 20000));
    EXPECT_EQ(window->addSiteDialog()->channelLabel(0)->text(), u"Handed"_s);
}

#include "main_window_test.moc"
