// The main window's comforts beside the menus of old: adding and marking from the menu bar, the
// tree's filter, dragging subscriptions, failure marks, the page zoom and the reading keys.
#include "ui/main_window.h"

#include "download/update_scheduler.h"
#include "feed/feed_address.h"
#include "feed/feed_test_support.h"
#include "pages/local_pages.h"
#include "pages/templates.h"
#include "support/http_test_server.h"
#include "ui/news_tree_model.h"
#include "ui/opml_commands.h"
#include "ui/page_view_widget.h"
#include "ui/title_panel_widget.h"
#include "ui/tree_filter_bar.h"
#include "ui/window_test_doubles.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// The tag values the cached items carry; a test tells read from unread by comparing an item's
// "Tag" value with one of these two.
const QString kRead = u"<READ>"_s;
const QString kUnread = u"<UNREAD>"_s;

// Fixture for the main window tests. Each test fills the FeedWorld first, then calls start(), so
// the window loads whatever the world holds at that moment; window is the only owner of the
// MainWindow and can be reset to imitate a restart.
class ComfortsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installLocalPages(world.context);
        world.context.webSpaceBase = u"http://127.0.0.1:9/space/"_s;
        world.context.customContentBase = world.context.webSpaceBase + u"custom/"_s;
    }

    // Builds the window on the shared store, context and offline query, starts it up, and waits up
    // to 20 seconds for it to report itself loaded. It then makes the window active, because the
    // key clicks that later tests send to the window reach its shortcuts only while it is active.
    void start()
    {
        window = std::make_unique<MainWindow>(world.store, world.context, offline);
        window->startUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isLoaded(); }, 20000));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Two groups: the default one with Daily (S1X) and Weekly (S2Y), and Science with Lab.
    void addSubscriptions()
    {
        world.addSubscription(u"S1X"_s, u"Daily"_s);
        world.cacheItems(u"S1X"_s, {{u"Café crème"_s, kUnread}, {u"two"_s, kRead}});
        world.addSubscription(u"S2Y"_s, u"Weekly"_s);
        world.cacheItems(u"S2Y"_s, {{u"three"_s, kUnread}, {u"cafe noir"_s, kUnread}});
        world.subscriptions().createGroup(u"Science"_s, QString(), false,
                                          QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        // The new group's id is taken as the last one in groupIds(), the place createGroup is
        // expected to append it.
        science = world.subscriptions().groupIds().last();
        world.addSubscription(u"S3Z"_s, u"Lab"_s, science);
        world.cacheItems(u"S3Z"_s, {{u"four"_s, kUnread}});
    }

    // Looks only in the first menu of the menu bar and compares the whole text, trailing dots
    // included. It returns null when no action matches, so callers that use the result directly
    // need the entry to exist.
    QAction *menuAction(const QString &text) const
    {
        for (QAction *action : window->menuBar()->actions().first()->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // The nodes the tree view shows, top to bottom, all opened.
    QList<NewsNode *> shownNodes() const
    {
        // expandAll comes first so that indexBelow also steps into every child row. The walk
        // starts at row 0 and ends at the first invalid index. While the filter is on, only the
        // rows the model keeps are visited.
        QTreeView *view = window->treeView();
        view->expandAll();
        QList<NewsNode *> nodes;
        for (QModelIndex index = view->model()->index(0, 0); index.isValid();
             index = view->indexBelow(index))
            nodes << NewsTreeModel::nodeAt(index);
        return nodes;
    }

    FeedWorld world;
    OfflineQuery offline;
    QString science;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ComfortsTest, AddingFromTheMenuBarAndTheStartPageOfANewUser)
{
    start();
    // The start page says how to begin while nothing is subscribed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->pageView()->currentUrl().toString().endsWith(u"rss_about.htm"_s); },
        20000));
    // The page is read from the local page folder on disk, not from the view, so the check does
    // not depend on how the page was rendered.
    const QString about = ReadTextFile(localPageFolder(world.context) + u"rss_about.htm"_s);
    EXPECT_TRUE(about.contains(startHintLine()));

    // Appended after the entries of old, the OPML ones included.
    const QList<QAction *> menu = window->menuBar()->actions().first()->menu()->actions();
    // The Add entry must exist and come later in the menu than the OPML export entry.
    const qsizetype add = menu.indexOf(menuAction(u"Add Subscription..."_s));
    ASSERT_GE(add, 0);
    EXPECT_GT(add, menu.indexOf(menuAction(u"Export subscriptions (OPML)..."_s)));
    EXPECT_EQ(menu.at(add)->shortcut(), QKeySequence(u"Ctrl+N"_s));
    EXPECT_EQ(menuAction(u"Mark All Read"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+M"_s));

    // The page shown may have taken the activation meanwhile: shortcuts need the window active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(window->addSiteDialog(), nullptr);
    window->addSiteDialog()->close();
    // The window's pointer to the dialog becomes null only after the close has been handled, so
    // the test waits for it before going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->addSiteDialog() == nullptr; }, 20000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->treeView()->setFocus();
    // Insert in the tree opens the same dialog as Ctrl+N from the menu.
    QTest::keyClick(window->treeView(), Qt::Key_Insert);
    ASSERT_NE(window->addSiteDialog(), nullptr);
    window->addSiteDialog()->close();
}

TEST_F(ComfortsTest, MarkingAGroupAndEverythingRead)
{
    addSubscriptions();
    start();
    NewsTree &tree = window->tree();
    window->treeView()->setFocus();
    // With the default group selected, Ctrl+M marks the items of Daily and Weekly read. Those are
    // S1X item 1 and S2Y items 1 and 2, the unread ones in that group.
    tree.setSelected(tree.group(world.context.defaultGroupId));
    QTest::keyClick(window->treeView(), Qt::Key_M, Qt::ControlModifier);
    for (const auto &[siteId, n] : {std::pair{u"S1X"_s, 1}, {u"S2Y"_s, 1}, {u"S2Y"_s, 2}})
        EXPECT_EQ(world.itemValue(siteId, n, u"Tag"_s), kRead);
    // Weekly had two unread items, both now read: 0 unread out of 2 total.
    EXPECT_EQ(tree.subscription(u"S2Y"_s)->text(), u"Weekly (0 New, 0 Unread, 2 Total)"_s);
    EXPECT_EQ(world.itemValue(u"S3Z"_s, 1, u"Tag"_s), kUnread); // another group

    // AnsweringAsker records each question it is given and gives the same answer every time. With
    // "no", Mark All Read must ask once and change nothing.
    AnsweringAsker no(false);
    window->setQuestionAsker(&no);
    menuAction(u"Mark All Read"_s)->trigger();
    ASSERT_EQ(no.asked.size(), 1);
    // The question text starts with the menu entry's title followed by '|'.
    EXPECT_TRUE(no.asked[0].startsWith(u"Mark All Read|"_s));
    EXPECT_EQ(world.itemValue(u"S3Z"_s, 1, u"Tag"_s), kUnread);
    AnsweringAsker yes(true);
    window->setQuestionAsker(&yes);
    // With the "yes" asker in place, the shortcut marks every group's items, so Lab's only item in
    // Science becomes read as well.
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(yes.asked.size(), 1);
    EXPECT_EQ(world.itemValue(u"S3Z"_s, 1, u"Tag"_s), kRead);
    EXPECT_EQ(tree.subscription(u"S3Z"_s)->text(), u"Lab (0 New, 0 Unread, 1 Total)"_s);
}

TEST_F(ComfortsTest, ASubscriptionDraggedOntoAGroupMovesThere)
{
    addSubscriptions();
    start();
    NewsTree &tree = window->tree();
    NewsTreeModel *model = window->treeModel();
    // Sends a one-node drag straight to the model: row -1 drops onto the target index itself, not
    // between its rows. It returns whether the model accepted the drop.
    const auto drop = [&](const NewsNode *dragged, const NewsNode *target) {
        std::unique_ptr<QMimeData> data(model->mimeData({model->indexOf(dragged)}));
        const bool accepted =
            model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, model->indexOf(target));
        QCoreApplication::processEvents(); // the move waits for the drag to end
        return accepted;
    };
    // Onto an item, onto its own group or onto one of its group's subscriptions: nothing.
    EXPECT_FALSE(drop(tree.subscription(u"S1X"_s), tree.item(u"S3Z"_s, 1)));
    // Dropping onto an item, onto Daily's own group, or onto Weekly, a sibling in the same group,
    // is refused.
    EXPECT_FALSE(drop(tree.subscription(u"S1X"_s), tree.group(world.context.defaultGroupId)));
    EXPECT_FALSE(drop(tree.subscription(u"S1X"_s), tree.subscription(u"S2Y"_s)));
    // A group cannot be dragged at all: the model gives no mime data for it.
    EXPECT_EQ(model->mimeData({model->indexOf(tree.group(science))}), nullptr);

    // An accepted drop does three things. It stores the new group in the subscription's "Group"
    // value, re-parents the node in the tree, and selects the moved subscription.
    ASSERT_TRUE(drop(tree.subscription(u"S1X"_s), tree.group(science)));
    EXPECT_EQ(world.subscriptions().siteValue(u"S1X"_s, u"Group"_s).toText(), science);
    EXPECT_EQ(tree.subscription(u"S1X"_s)->parent(), tree.group(science));
    EXPECT_EQ(tree.selected(), tree.subscription(u"S1X"_s));
    // Onto a subscription of another group: that group.
    ASSERT_TRUE(drop(tree.subscription(u"S3Z"_s), tree.subscription(u"S2Y"_s)));
    EXPECT_EQ(world.subscriptions().siteValue(u"S3Z"_s, u"Group"_s).toText(),
              world.context.defaultGroupId);
}

TEST_F(ComfortsTest, TheFilterNarrowsTheTreeAndEscapeGoesBack)
{
    addSubscriptions();
    start();
    NewsTree &tree = window->tree();
    tree.setSelected(tree.subscription(u"S3Z"_s));
    // Ctrl+F shows the filter bar above the tree and gives it the focus.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    TreeFilterBar *bar = window->filterBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_LE(bar->geometry().bottom(), window->treeView()->geometry().top());

    // "CAFE" matches both "Café crème" and "cafe noir", so case and accents do not count. Only
    // those items are kept, together with their subscriptions and the default group. Science and
    // Lab are hidden.
    QTest::keyClicks(bar, u"CAFE"_s);
    NewsNode *group = tree.group(world.context.defaultGroupId);
    EXPECT_EQ(shownNodes(),
              (QList<NewsNode *>{group, tree.subscription(u"S1X"_s), tree.item(u"S1X"_s, 1),
                                 tree.subscription(u"S2Y"_s), tree.item(u"S2Y"_s, 2)}));
    // Enter: the first match, its page shown (and so read).
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_EQ(tree.selected(), tree.item(u"S1X"_s, 1));
    EXPECT_EQ(world.itemValue(u"S1X"_s, 1, u"Tag"_s), kRead);
    EXPECT_EQ(window->titlePanel()->titleLabel()->text(), u"Café crème"_s);

    // A merge's change of the tree while filtering keeps the view whole.
    window->controller().setItemTag(tree.item(u"S2Y"_s, 2), kRead);
    window->controller().MOVE_Site_To_Group(u"S2Y"_s, science);
    EXPECT_EQ(shownNodes().size(), 6);

    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // Escape hides the bar and goes back to the selection made before filtering. Both the tree's
    // selection and the view's current index point at Lab again.
    EXPECT_EQ(tree.selected(), tree.subscription(u"S3Z"_s));
    EXPECT_EQ(window->treeView()->currentIndex(),
              window->treeModel()->indexOf(tree.subscription(u"S3Z"_s)));
    EXPECT_EQ(window->titlePanel()->titleLabel()->text(), u"Lab"_s); // its page again
    EXPECT_EQ(shownNodes().size(), 10); // 2 groups, 3 subscriptions, 5 items
}

TEST_F(ComfortsTest, AFailingFeedShowsAMarkAndItsFailuresInTheTooltip)
{
    addSubscriptions();
    // Set before start(), so the window must show the count it finds in the store when it loads.
    world.subscriptions().setSiteNumber(u"S2Y"_s, u"Error Count"_s, 2); // from an earlier run
    start();
    NewsTreeModel *model = window->treeModel();
    const auto index = [&](const QString &siteId) {
        return model->indexOf(window->tree().subscription(siteId));
    };
    // Compares the 16-pixel images of the subscription icons. A failing feed's mark makes its icon
    // differ from a healthy one.
    const auto picture = [&](const QString &siteId) {
        return index(siteId).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    EXPECT_NE(picture(u"S2Y"_s), picture(u"S1X"_s));
    EXPECT_TRUE(
        index(u"S2Y"_s).data(Qt::ToolTipRole).toString().contains(u"The last 2 downloads"_s));

    world.subscriptions().setSiteNumber(u"S1X"_s, u"Error Count"_s, 1);
    world.subscriptions().setLastDownloadError(u"S1X"_s, u"404 Not Found"_s);
    // Nothing is downloaded here, so the signal is emitted by hand; the changed store values
    // become visible in the tree only through it.
    emit window->scheduler().errorCountChanged(u"S1X"_s);
    EXPECT_EQ(picture(u"S1X"_s), picture(u"S2Y"_s));
    // The reason the last download gave.
    EXPECT_TRUE(index(u"S1X"_s)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(u"The last 1 downloads failed: 404 Not Found"_s))
        << index(u"S1X"_s).data(Qt::ToolTipRole).toString().toStdString();
    // A count of 0 removes both the mark and the failure text from the tooltip.
    world.subscriptions().setSiteNumber(u"S2Y"_s, u"Error Count"_s, 0);
    emit window->scheduler().errorCountChanged(u"S2Y"_s);
    EXPECT_NE(picture(u"S2Y"_s), picture(u"S1X"_s));
    EXPECT_FALSE(index(u"S2Y"_s).data(Qt::ToolTipRole).toString().contains(u"failed"_s));
}

TEST_F(ComfortsTest, TheZoomStepsAndIsKeptInTheOptions)
{
    start();
    PageViewWidget *page = window->pageView();
    EXPECT_EQ(page->zoomPercent(), 100);
    // Ctrl+= and Ctrl++ both step the zoom up: 100 goes to 110, then 110 goes to 125. The page's
    // zoom factor is that percent divided by 100.
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(page->zoomPercent(), 125);
    EXPECT_DOUBLE_EQ(page->currentPage()->zoomFactor(), 1.25);
    // Stepping down from 125 gives 110. The new value is stored under the root key, and that
    // stored value is what the restart below reads back.
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(
        world.store.GetValue(world.context.hive, world.context.rootKey, u"Page Zoom Percent"_s)
            .toNumber(),
        110);

    window.reset(); // a restart
    start();
    EXPECT_EQ(window->pageView()->zoomPercent(), 110);
    // Ctrl+0 returns to 100.
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(window->pageView()->zoomPercent(), 100);

    // Each entry is the start, the step and the expected result. 500 and 25 are the ends, and a
    // step past them stays put. 105 behaves like 100 in both directions, giving 110 up and 90
    // down. A step of 0 only brings a value into range: 1 becomes 25 and 9999 becomes 500.
    const std::vector<std::tuple<int, int, int>> steps = {
        {100, 1, 110}, {100, -1, 90}, {500, 1, 500}, {25, -1, 25},
        {105, 1, 110}, {105, -1, 90}, {1, 0, 25},    {9999, 0, 500}};
    for (const auto &[from, by, to] : steps) {
        SCOPED_TRACE(::testing::Message() << from << " by " << by);
        EXPECT_EQ(steppedZoomPercent(from, by), to);
    }
}

TEST_F(ComfortsTest, ReadingKeysKeepTheirPlace)
{
    addSubscriptions();
    test::HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // A local server gives Weekly's first item a link that can be followed.
    server.route(u"/story"_s, test::HttpTestServer::ok("<html><body>story</body></html>"));
    world.subscriptions().setItemText(u"S2Y"_s, 1, u"Link"_s, server.url(u"/story"_s));
    world.setOption(u"Show Activity Log"_s, 1);
    start();
    NewsTree &tree = window->tree();
    QTreeView *view = window->treeView();
    view->setFocus();

    // Shift+N is the next unread item, not a search for a title beginning with N.
    tree.setSelected(tree.item(u"S2Y"_s, 2));
    QTest::keyClick(view, Qt::Key_N, Qt::ShiftModifier);
    // Item 2 is selected and so read. The next unread item, searching round within Weekly, is item
    // 1.
    EXPECT_EQ(tree.selected(), tree.item(u"S2Y"_s, 1)); // round within the subscription

    // The title's link followed, Alt+Left in the tree comes back to the item's page.
    PageViewWidget *page = window->pageView();
    // Selecting the item shows its page; the test waits for that page before following the link.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->currentUrl().toString().endsWith(pageFileName()); }, 20000));
    const QUrl itemPage = page->currentUrl();
    QLabel *link = window->titlePanel()->linkLabel();
    ASSERT_EQ(link->text(), server.url(u"/story"_s));
    // Clicks near the left edge, at mid height, so the click lands on the link text.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->currentUrl() == QUrl(server.url(u"/story"_s)); },
                                20000));
    view->setFocus();
    // Alt+Left and Alt+Right in the tree go back and forward through the page's history. The item
    // stays selected.
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(page->currentUrl(), itemPage);
    EXPECT_EQ(tree.selected(), tree.item(u"S2Y"_s, 1));
    QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(page->currentUrl(), QUrl(server.url(u"/story"_s)));

    // The log follows new lines while it shows its end, and stays put while read further up.
    QListView *log = window->logView();
    // Sixty lines make the log taller than its view, so the scroll bar has a range to test.
    for (int n = 0; n < 60; ++n)
        window->activityLog().add(u"line %1"_s.arg(n), LogInformation);
    QScrollBar *bar = log->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    window->activityLog().add(u"newest"_s, LogInformation);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    window->activityLog().add(u"newer still"_s, LogInformation);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ComfortsTest, OpmlImportSaysWhatItMergedAndKeepsTitlesOnlyWhenAsked)
{
    start();
    const QString file = QStringLiteral(BRINDLE_TEST_DATA) + u"/opml_nested_folders.opml"_s;
    // The import reads the file on a thread of its own and tells the result in a box when done.
    QSignalSpy finished(window->opmlCommands(), &OpmlCommands::importFinished);
    // Checks every 20 ms for a modal message box and closes it, so the result box shown after the
    // import does not block the test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    closer.start(20);
    // The file dialog's check box, off at first, asked for the titles.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *keep = dialog->findChild<QCheckBox *>(u"chkKeepTitles"_s);
        ASSERT_NE(keep, nullptr);
        EXPECT_TRUE(keep->isVisible());
        EXPECT_FALSE(keep->isChecked());
        keep->setChecked(true);
        dialog->selectFile(file);
        static_cast<QDialog *>(dialog)->accept(); // the file dialog checks the choice
    });
    menuAction(u"Import subscriptions (OPML)..."_s)->trigger();
    // The signal may already have come before the wait starts, so the count is checked first.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
    closer.stop();
    const QString planet = siteIdForAddress(u"https://planet.example.org/rss20.xml"_s);
    // Because the check box was ticked, the title from the file is kept as the user title.
    EXPECT_EQ(world.subscriptions().siteValue(planet, u"USER Title"_s).toText(), u"Planet Code"_s);
    EXPECT_TRUE(window->activityLog().lines().last().text.endsWith(
        u"1 folder inside a folder was merged into its top folder"_s));

    // Again: each skipped address is in the log with its reason.
    ASSERT_TRUE(window->opmlCommands()->importFile(file));
    ASSERT_TRUE(finished.wait(20000));
    const QString again = finished.last().at(0).toString();
    EXPECT_TRUE(again.contains(u"4 skipped"_s)) << again.toStdString();
    QStringList skipped;
    for (const LogLine &line : window->activityLog().lines()) {
        if (line.text.contains(u"Not imported: "_s))
            skipped << line.text.mid(line.text.indexOf(u"Not imported: "_s));
    }
    EXPECT_EQ(skipped.size(), 4);
    EXPECT_TRUE(skipped.contains(
        u"Not imported: https://planet.example.org/rss20.xml (already subscribed)"_s))
        << skipped.join(u'\n').toStdString();
}
