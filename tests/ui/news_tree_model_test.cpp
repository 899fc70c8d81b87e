/*
 * Tests the image list that supplies node icons, the item model that exposes a NewsTree to Qt
 * views, and the binder that ties a QTreeView to that model. Most model tests keep a
 * QAbstractItemModelTester attached in fatal mode, so any inconsistent signal stops the test, and
 * then use mirrors() to check that every row still points at the node in the same place in the
 * tree. Feed-driven tests work through FeedWorld: helpers store groups and write feed files, then
 * merge them through the controller, which changes the tree that the model follows. Binder tests
 * show the view and drive it with mouse events, so expansion and selection are checked in both
 * directions.
 */
#include "feed/feed_merge.h"
#include "feed/feed_test_support.h"
#include "ui/image_list.h"
#include "ui/news_tree_model.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

using Tester = QAbstractItemModelTester;

// Every row of the model shows the node at the same place in the tree, all the way down.
::testing::AssertionResult mirrors(const NewsTreeModel &model, const NewsTree &tree,
                                   const QModelIndex &parent = {},
                                   const NewsNode *parentNode = nullptr)
{
    // Recursion starts at the invisible root, with a null parentNode and an invalid parent index.
    // Row counts are compared first, so the loop below never asks the tree for a child past its
    // end.
    const int count = tree.childCount(parentNode);
    if (model.rowCount(parent) != count) {
        return ::testing::AssertionFailure()
               << "rows under '" << (parentNode ? parentNode->text() : u"(root)"_s).toStdString()
               << "': " << model.rowCount(parent) << " instead of " << count;
    }
    // For each row, the index must resolve back to the very same node pointer, show the node's
    // text, and report the parent it was made under. Comparing text alone would miss two nodes
    // with equal titles that had been swapped.
    for (int row = 0; row < count; ++row) {
        const NewsNode *node = tree.child(parentNode, row);
        const QModelIndex index = model.index(row, 0, parent);
        if (NewsTreeModel::nodeAt(index) != node || index.data().toString() != node->text() ||
            index.parent() != parent) {
            return ::testing::AssertionFailure()
                   << "row " << row << " does not show '" << node->text().toStdString() << "'";
        }
        // The first failure found deeper down is returned unchanged, so the message names the
        // innermost row that went wrong.
        if (auto below = mirrors(model, tree, index, node); !below)
            return below;
    }
    return ::testing::AssertionSuccess();
}

// Appends the id and a trailing comma to the comma-separated group id list, creates the group's
// key, and stores its name and its sort flag as the number 1 or 0. The list is read first so that
// earlier groups stay listed. Calling this twice with one id lists that id twice.
QString addGroup(FeedWorld &world, const QString &groupId, const QString &name, bool sorted)
{
    const QString listName = u"Group ID List"_s;
    const QString list =
        world.store.GetValue(world.context.hive, world.context.groupsKey, listName).toText();
    world.store.SetValue(world.context.hive, world.context.groupsKey, listName,
                         QString(list + groupId + u','), TypeString);
    world.store.CreateKey(world.context.hive, world.subscriptions().groupKey(groupId));
    world.subscriptions().setGroupText(groupId, u"Name"_s, name);
    world.store.SetValue(world.context.hive, world.subscriptions().groupKey(groupId), u"Sort"_s,
                         sorted ? 1 : 0, TypeNumber);
    return groupId;
}

void merge(FeedWorld &world, const QString &siteId, const QStringList &titles)
{
    QList<QStringList> items;
    for (const QString &title : titles)
        items << QStringList{title, u"http://example.org/"_s + title, u"id-"_s + title};
    const QString path = world.context.customFolder + siteId + u"/news.xml"_s;
    writeFeed(path, u"Daily"_s, items);
    MERGE_News_File(world.controller, path, siteId, false);
}

// Renders the icon at 16 by 16 and converts it to ARGB32, so pixel values and QImage equality
// compare the same whatever format the icon engine produced.
QImage rendered(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Returns true at the first pixel with nonzero alpha, so a fully transparent icon counts as
// painting nothing.
bool paintsSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

// Each built-in key must give an icon that paints at least one pixel and differs pixel for pixel
// from every earlier one, with 21 distinct images in all. A key that was never added reports no
// image and yields a null icon, not a fallback.
TEST(ImageList, BuiltInIconsAreDistinctAndPaint)
{
    ImageList images;
    QList<QImage> seen;
    for (const QString &key : ImageList::builtInKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(images.hasImage(key));
        const QImage image = rendered(images.icon(key));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(paintsSomething(image));
        EXPECT_FALSE(seen.contains(image)) << "looks like another built-in icon";
        seen << image;
    }
    EXPECT_EQ(seen.size(), 21);
    EXPECT_FALSE(images.hasImage(u"8F991B5A"_s));
    EXPECT_TRUE(images.icon(u"8F991B5A"_s).isNull());
}

// A valid ICO file is loaded under its key, and the red centre pixel confirms the icon came from
// that file. A file that is not an image and a path that does not exist both leave their keys
// absent.
TEST(ImageList, RunTimeIconsLoadFromFilesOrStayAbsent)
{
    QTemporaryDir folder;
    ImageList images;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString iconFile = folder.filePath(u"site.ico"_s);
    ASSERT_TRUE(red.save(iconFile, "ICO"));
    images.addImage(u"S1X"_s, iconFile);
    ASSERT_TRUE(images.hasImage(u"S1X"_s));
    EXPECT_EQ(rendered(images.icon(u"S1X"_s)).pixel(8, 8), QColor(Qt::red).rgba());

    const QString broken = folder.filePath(u"broken.ico"_s);
    WriteTextFile(broken, u"not a picture"_s);
    images.addImage(u"S2X"_s, broken);
    images.addImage(u"S3X"_s, folder.filePath(u"missing.ico"_s));
    EXPECT_FALSE(images.hasImage(u"S2X"_s));
    EXPECT_FALSE(images.hasImage(u"S3X"_s));
    EXPECT_TRUE(images.icon(u"S2X"_s).isNull());
    // A failed load leaves an icon already known alone.
    const qint64 before = images.icon(u"S1X"_s).cacheKey();
    images.addImage(u"S1X"_s, broken);
    EXPECT_EQ(images.icon(u"S1X"_s).cacheKey(), before);
}

// With Sort Groups on, the roots are ordered by name, so the default group "Subscriptions" lands
// after "Science" at row 1.
TEST(NewsTreeModel, FollowsTheControllerThroughBuildMergeMoveAndRebuild)
{
    FeedWorld world;
    ImageList images;
    NewsTreeModel model(world.tree, &images);
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    world.setOption(u"Sort Groups"_s, 1);
    addGroup(world, u"SCIX"_s, u"Science"_s, true);
    world.addSubscription(u"S1X"_s, u"Daily"_s);
    world.addSubscription(u"S2X"_s, u"Weekly"_s, u"SCIX"_s);
    world.addSubscription(u"S3X"_s, u"Alpha"_s, u"SCIX"_s);
    world.cacheItems(u"S1X"_s, {{u"old one"_s, u"<READ>"_s}, {u"old two"_s, u"<UNREAD>"_s}});
    world.controller.buildTree();
    ASSERT_TRUE(mirrors(model, world.tree));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), u"Subscriptions"_s); // the roots are sorted

    // Merges replace the cached items; the subscription's row stays where it was.
    const QPersistentModelIndex daily = model.indexOf(world.tree.subscription(u"S1X"_s));
    // The persistent index taken before the merges must still resolve to the subscription
    // afterwards. After the second merge it has two children with "d" first, so the item rows were
    // replaced, not added to.
    merge(world, u"S1X"_s, {u"a"_s, u"b"_s, u"c"_s});
    ASSERT_TRUE(mirrors(model, world.tree));
    merge(world, u"S1X"_s, {u"d"_s, u"b"_s});
    ASSERT_TRUE(mirrors(model, world.tree));
    EXPECT_EQ(NewsTreeModel::nodeAt(daily), world.tree.subscription(u"S1X"_s));
    EXPECT_EQ(model.rowCount(daily), 2);
    EXPECT_EQ(model.index(0, 0, daily).data().toString(), u"d"_s);

    // Moving it into the sorted group puts it between its new siblings.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Moving the site to another parent is expected to show up as rows removed from the default
    // group and rows inserted under Science, at least once each.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    world.controller.MOVE_Site_To_Group(u"S1X"_s, u"SCIX"_s);
    ASSERT_TRUE(mirrors(model, world.tree));
    const QModelIndex science = model.indexOf(world.tree.group(u"SCIX"_s));
    // Science now holds Alpha, Daily and Weekly in sorted order, so Daily sits at row 1. The check
    // uses startsWith, so text after the name is allowed.
    ASSERT_EQ(model.rowCount(science), 3);
    EXPECT_TRUE(model.index(1, 0, science).data().toString().startsWith(u"Daily"_s));
    EXPECT_EQ(model.rowCount(model.indexOf(world.tree.group(world.context.defaultGroupId))), 0);
    EXPECT_GE(removed.count(), 1);
    EXPECT_GE(inserted.count(), 1);

    // A node removed straight from the tree, without the controller, must still disappear from the
    // model.
    world.tree.remove(world.tree.subscription(u"S2X"_s));
    ASSERT_TRUE(mirrors(model, world.tree));
    EXPECT_EQ(model.rowCount(science), 2);

    // A full rebuild is reported as a single model reset. Afterwards the persistent index from
    // before is invalid; it does not point at a new node.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    world.controller.buildTree();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(mirrors(model, world.tree));
    EXPECT_FALSE(daily.isValid());
}

// Under a parent that sorts its children, changing a node's text moves its row. Children of the
// moved row keep their place under it.
TEST(NewsTreeModel, RenamedAndSortedNodesMoveWithTheirIndexes)
{
    NewsTree tree;
    NewsTreeModel model(tree, nullptr);
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    NewsNode *zeta = tree.addGroup(u"G1X"_s, u"Zeta"_s, u"GROUP"_s, u"group"_s);
    NewsNode *group = tree.addGroup(u"G2X"_s, u"Alpha"_s, u"GROUP"_s, u"group"_s);
    tree.setSortChildren(group, true);
    NewsNode *b = tree.addSubscription(group, u"S1X"_s, u"b"_s, u"b"_s, u"site"_s);
    tree.addSubscription(group, u"S2X"_s, u"d"_s, u"d"_s, u"site"_s);
    NewsNode *f = tree.addSubscription(group, u"S3X"_s, u"f"_s, u"f"_s, u"site"_s);
    tree.addItem(b, 1, u"story"_s, u"<UNREAD>"_s, u"item_unread"_s, true);
    const QModelIndex groupIndex = model.indexOf(group);
    const QPersistentModelIndex bIndex = model.indexOf(b);
    const QPersistentModelIndex fIndex = model.indexOf(f);
    const QPersistentModelIndex story = model.index(0, 0, bIndex);

    // rowsMoved carries (source parent, first, last, destination parent, destination row). Moving
    // b down from row 0 past d gives destination row 2, the insertion point in the old numbering,
    // and b then sits at row 1.
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    tree.setText(b, u"e"_s); // down: b d f -> d e f
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0][1].toInt(), 0);
    EXPECT_EQ(moves[0][3].value<QModelIndex>(), groupIndex);
    EXPECT_EQ(moves[0][4].toInt(), 2);
    EXPECT_EQ(bIndex.row(), 1);
    // Persistent indexes under the moved row follow it: the story still belongs to b, and its
    // parent index is b's new index.
    EXPECT_EQ(NewsTreeModel::nodeAt(story)->parent(), b);
    EXPECT_EQ(story.parent(), QModelIndex(bIndex));

    // Moving up: f at row 2 goes to destination row 0, and the node that was b is pushed from row
    // 1 to row 2.
    tree.setText(f, u"a"_s); // up: d e f -> a d e
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves[1][1].toInt(), 2);
    EXPECT_EQ(moves[1][4].toInt(), 0);
    EXPECT_EQ(fIndex.row(), 0);
    EXPECT_EQ(bIndex.row(), 2);

    // A new text that keeps its place is a change, not a move.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // "ee" still sorts after d and stays last, so no move is emitted. Only one dataChanged
    // arrives, for b's own index.
    tree.setText(b, u"ee"_s);
    EXPECT_EQ(moves.count(), 2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>(), QModelIndex(bIndex));
    EXPECT_TRUE(mirrors(model, tree));

    // Turning root sorting on reorders the groups in one layout change.
    const QPersistentModelIndex zetaIndex = model.indexOf(zeta);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // Zeta and Alpha were in insertion order. Sorting swaps them inside a single layoutChanged and
    // updates the persistent indexes, so Zeta moves to row 1 and b's parent Alpha to row 0.
    tree.setSortRoots(true);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(zetaIndex.row(), 1);
    EXPECT_EQ(NewsTreeModel::nodeAt(zetaIndex), zeta);
    EXPECT_EQ(QModelIndex(bIndex).parent().row(), 0);
    EXPECT_TRUE(mirrors(model, tree));
}

// Each role is derived from node state. Display text has its markup stripped, the tooltip is rich
// text of the shown title, bold comes from the node's bold flag, and the icon comes from the image
// list under the node's image key.
TEST(NewsTreeModel, RolesShowTextBoldColourAndIcon)
{
    NewsTree tree;
    ImageList images;
    NewsTreeModel model(tree, &images);
    NewsNode *group = tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s);
    NewsNode *site = tree.addSubscription(group, u"S1X"_s, u"Daily (2)"_s, u"Daily"_s, u"site"_s);
    // Its image key is "S2X", which the image list never received, so this row must show no icon
    // at all.
    NewsNode *unknown = tree.addSubscription(group, u"S2X"_s, u"Other"_s, u"Other"_s, u"S2X"_s);
    NewsNode *fresh =
        tree.addItem(site, 1, u"<b>Bold</b> & news"_s, u"<NEW><UNREAD>"_s, u"item_new"_s, true);
    NewsNode *read = tree.addItem(site, 2, u"Old"_s, u"<READ>"_s, u"item_read"_s, false);
    tree.setBold(site, true);
    tree.setBackground(site, colourValue(10, 20, 30));

    const QModelIndex siteIndex = model.indexOf(site);
    const QModelIndex freshIndex = model.indexOf(fresh);
    const QModelIndex readIndex = model.indexOf(read);
    const QModelIndex groupIndex = model.indexOf(group);
    EXPECT_EQ(model.columnCount(), 1);
    // Shown without its markup tags; the node keeps the title as stored.
    EXPECT_EQ(freshIndex.data().toString(), u"Bold & news"_s);
    EXPECT_EQ(fresh->text(), u"<b>Bold</b> & news"_s);
    // NodeRole returns the node pointer itself, so callers can get from an index back to its node.
    EXPECT_EQ(freshIndex.data(NewsTreeModel::NodeRole).value<NewsNode *>(), fresh);
    // The tooltip holds the whole title as shown, as text.
    QTextDocument tip;
    // Parsed as rich text, the tooltip must reduce to exactly the shown title, with the "&"
    // intact.
    tip.setHtml(freshIndex.data(Qt::ToolTipRole).toString());
    EXPECT_EQ(tip.toPlainText(), u"Bold & news"_s);

    EXPECT_TRUE(freshIndex.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(siteIndex.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(readIndex.data(Qt::FontRole).value<QFont>().bold());

    // A stored background colour is returned as a brush, and the foreground on it is black.
    EXPECT_EQ(siteIndex.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(10, 20, 30));
    EXPECT_EQ(siteIndex.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    EXPECT_FALSE(groupIndex.data(Qt::BackgroundRole).isValid()); // white: the view's own base

    // Each decoration must be the image list's own QIcon for the node's key. Comparing cache keys
    // confirms this without comparing pixels.
    const struct
    {
        QModelIndex index;
        const char *key;
    } icons[] = {{groupIndex, "group"},
                 {siteIndex, "site"},
                 {freshIndex, "item_new"},
                 {readIndex, "item_read"}};
    for (const auto &c : icons) {
        SCOPED_TRACE(c.key);
        const QIcon icon = c.index.data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.cacheKey(), images.icon(QString::fromLatin1(c.key)).cacheKey());
    }
    EXPECT_FALSE(model.indexOf(unknown).data(Qt::DecorationRole).isValid());

    // Items are leaves and report ItemNeverHasChildren. Subscriptions do not, since they hold
    // items.
    EXPECT_TRUE(model.flags(readIndex).testFlag(Qt::ItemNeverHasChildren));
    EXPECT_TRUE(model.flags(readIndex).testFlag(Qt::ItemIsSelectable));
    EXPECT_FALSE(model.flags(siteIndex).testFlag(Qt::ItemNeverHasChildren));

    // A changed node repaints its own row only.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Three separate changes give three dataChanged signals. Each covers a single row: its
    // top-left and bottom-right are both the changed index.
    tree.setBold(fresh, false);
    tree.setImageKey(fresh, u"item_read"_s);
    // Setting the background back to white makes BackgroundRole invalid, the same as when no
    // background was ever set.
    tree.setBackground(site, colourValue(255, 255, 255));
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes[0][0].value<QModelIndex>(), freshIndex);
    EXPECT_EQ(changes[0][1].value<QModelIndex>(), freshIndex);
    EXPECT_EQ(changes[2][0].value<QModelIndex>(), siteIndex);
    EXPECT_FALSE(freshIndex.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(freshIndex.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              images.icon(u"item_read"_s).cacheKey());
    EXPECT_FALSE(siteIndex.data(Qt::BackgroundRole).isValid());

    NewsTreeModel plain(tree, nullptr); // takes the tree over; shows no icons
    EXPECT_FALSE(plain.indexOf(group).data(Qt::DecorationRole).isValid());
}

// Decimal and hexadecimal numeric references are decoded in the display text and the tooltip of
// both subscriptions and items. The stored text keeps the references.
TEST(NewsTreeModel, ShowsNumericReferencesAsTheirCharacters)
{
    NewsTree tree;
    NewsTreeModel model(tree, nullptr);
    NewsNode *group = tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s);
    const QString stored = u"It&#8217;s here &#x2014; now"_s;
    NewsNode *site = tree.addSubscription(group, u"S1X"_s, stored, stored, u"site"_s);
    NewsNode *item = tree.addItem(site, 1, stored, u"<READ>"_s, u"item_read"_s, false);
    for (const NewsNode *node : {site, item}) {
        EXPECT_EQ(model.indexOf(node).data().toString(), u"It\u2019s here \u2014 now"_s);
        QTextDocument tip;
        tip.setHtml(model.indexOf(node).data(Qt::ToolTipRole).toString());
        EXPECT_EQ(tip.toPlainText(), u"It\u2019s here \u2014 now"_s);
        EXPECT_EQ(node->text(), stored); // the node keeps the text as stored
    }
}

// Fixture with two groups, one subscription in each and three items under each subscription, all
// collapsed. The model is declared after the tree, so it is built on the tree and destroyed before
// it. The view gets its model from the binder, not from the fixture.
class NewsTreeViewBinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        group = tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s);
        other = tree.addGroup(u"G2X"_s, u"Sport"_s, u"GROUP"_s, u"group"_s);
        site = tree.addSubscription(group, u"S1X"_s, u"Daily"_s, u"Daily"_s, u"site"_s);
        otherSite = tree.addSubscription(other, u"S2X"_s, u"Scores"_s, u"Scores"_s, u"site"_s);
        for (int n = 1; n <= 3; ++n) {
            tree.addItem(site, n, u"story %1"_s.arg(n), u"<UNREAD>"_s, u"item_unread"_s, true);
            tree.addItem(otherSite, n, u"score %1"_s.arg(n), u"<READ>"_s, u"item_read"_s, false);
        }
    }

    QModelIndex at(const NewsNode *node) const { return model.indexOf(node); }

    NewsTree tree;
    NewsTreeModel model{tree, nullptr};
    QTreeView view;
    NewsNode *group = nullptr;
    NewsNode *other = nullptr;
    NewsNode *site = nullptr;
    NewsNode *otherSite = nullptr;
};

// Expansion flags set in the tree before binding are applied when the binder is created. After
// that, changes on either side are copied to the other.
TEST_F(NewsTreeViewBinderTest, ExpandedFlagsFollowBothWays)
{
    tree.setExpanded(group, true); // before binding
    NewsTreeViewBinder binder(model, view);
    ASSERT_EQ(view.model(), &model);
    EXPECT_TRUE(view.isExpanded(at(group)));
    EXPECT_FALSE(view.isExpanded(at(other)));

    tree.setExpanded(site, true);
    EXPECT_TRUE(view.isExpanded(at(site)));
    tree.setExpanded(group, false);
    EXPECT_FALSE(view.isExpanded(at(group)));

    view.expand(at(other));
    EXPECT_TRUE(other->isExpanded());
    view.collapse(at(site));
    EXPECT_FALSE(site->isExpanded());

    // The user double-clicks a closed subscription (a click comes first, as from a real mouse):
    // it opens in the tree.
    view.show();
    view.expand(at(group));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint centre = view.visualRect(at(site)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(site->isExpanded());
    EXPECT_TRUE(view.isExpanded(at(site)));

    // A node flagged open while empty opens once it has children; new nodes come in as flagged.
    NewsNode *empty = tree.addGroup(u"G3X"_s, u"Later"_s, u"GROUP"_s, u"group"_s);
    // The flag is set while the group still has no children. Once the subscription arrives, the
    // group must be open in the view. The new subscription was never flagged, so it stays closed.
    tree.setExpanded(empty, true);
    NewsNode *late = tree.addSubscription(empty, u"S3X"_s, u"Late"_s, u"Late"_s, u"site"_s);
    tree.addItem(late, 1, u"late story"_s, u"<UNREAD>"_s, u"item_unread"_s, true);
    EXPECT_TRUE(view.isExpanded(at(empty)));
    EXPECT_FALSE(view.isExpanded(at(late)));

    // Moved and sorted nodes keep their state.
    tree.setSortRoots(true); // Later, News, Sport
    EXPECT_TRUE(view.isExpanded(at(empty)));
    EXPECT_TRUE(view.isExpanded(at(other)));
    tree.setText(empty, u"Zulu"_s);
    EXPECT_EQ(empty->row(), 2);
    EXPECT_TRUE(view.isExpanded(at(empty)));
    EXPECT_TRUE(view.isExpanded(at(other)));
}

// Selection is copied in both directions, like expansion. Selecting from the tree also opens every
// collapsed ancestor, so the row becomes visible.
TEST_F(NewsTreeViewBinderTest, SelectionFollowsBothWays)
{
    NewsTreeViewBinder binder(model, view);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Selecting a hidden item shows it: its closed parents open, in the view and in the tree.
    NewsNode *story = site->child(1);
    tree.setSelected(story);
    EXPECT_EQ(view.currentIndex(), at(story));
    EXPECT_TRUE(view.selectionModel()->isSelected(at(story)));
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(site->isExpanded());
    EXPECT_TRUE(view.isExpanded(at(site)));

    // A click in the view selects in the tree.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(other)).center());
    EXPECT_EQ(tree.selected(), other);
    // Setting the current index from code selects in the tree just as a mouse click does.
    view.setCurrentIndex(at(site->child(2)));
    EXPECT_EQ(tree.selected(), site->child(2));

    // Clearing the tree's selection clears both the view's current index and its selection model.
    tree.setSelected(nullptr);
    EXPECT_FALSE(view.currentIndex().isValid());
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());

    // Removing the selected node leaves nothing selected on either side.
    tree.setSelected(otherSite);
    ASSERT_EQ(view.currentIndex(), at(otherSite));
    // Removing the group that holds the selected subscription also drops the selection on both
    // sides.
    tree.remove(other);
    EXPECT_EQ(tree.selected(), nullptr);
    EXPECT_FALSE(view.currentIndex().isValid());
}

// The view is made 177 pixels wide, narrower than the long title. The binder must widen the column
// to the title's full advance, so the horizontal scroll bar gets a range above zero.
TEST_F(NewsTreeViewBinderTest, LongTitlesShowWholeAndScrollSideways)
{
    const QString longTitle =
        u"Headline of a story whose title is far wider than the narrow tree beside the page"_s;
    tree.addItem(site, 4, longTitle, u"<UNREAD>"_s, u"item_unread"_s, true);
    tree.setExpanded(group, true);
    tree.setExpanded(site, true);
    NewsTreeViewBinder binder(model, view);
    view.resize(177, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QModelIndex index = at(site->child(3));
    const int wanted = view.fontMetrics().horizontalAdvance(longTitle);
    // Checks the premise: if the title fitted the viewport, the width check below would prove
    // nothing.
    ASSERT_GT(wanted, view.viewport()->width());
    // The column is wide enough for the whole title, and the view scrolls to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visualRect(index).width() >= wanted; }))
        << view.visualRect(index).width() << " < " << wanted;
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

// With Auto Expand New on, a merge that brings items flags its subscription open in the tree, and
// the view bound before the build follows that flag.
TEST(NewsTreeViewBinder, FollowsAMergeThatOpensItsSubscription)
{
    FeedWorld world;
    NewsTreeModel model(world.tree, nullptr);
    QTreeView view;
    NewsTreeViewBinder binder(model, view);
    world.setOption(u"Auto Expand New"_s, 1);
    world.addSubscription(u"S1X"_s, u"Daily"_s);
    world.controller.buildTree();
    const NewsNode *site = world.tree.subscription(u"S1X"_s);
    EXPECT_FALSE(view.isExpanded(model.indexOf(site)));

    merge(world, u"S1X"_s, {u"a"_s, u"b"_s});
    ASSERT_TRUE(site->isExpanded());
    EXPECT_TRUE(view.isExpanded(model.indexOf(site)));
    EXPECT_EQ(model.rowCount(model.indexOf(site)), 2);
}
