/*
 * Tests NewsTree on its own: lookups by group, subscription and item number, removal, sorting of
 * children and roots, rebuilds, and per-node tag and image changes. CheckingListener is attached
 * to a tree. At each about-to notification it records the parent, the rows and the child count, so
 * the matching done notification can check that the count changed by the announced amount. It also
 * counts the other notifications for the tests to compare. The texts helper reads a parent's
 * children in row order and checks that each node's row and parent agree with where it was found.
 */
#include "feed/news_tree.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// Checks every notification against the tree it describes.
class CheckingListener : public NewsTreeListener
{
public:
    explicit CheckingListener(NewsTree &tree) : m_tree(tree) {}

    void nodesAboutToBeInserted(NewsNode *parent, int first, int last) override
    {
        // An insert may append, so first may equal the current count.
        EXPECT_LE(first, m_tree.childCount(parent));
        m_pending = {parent, first, last};
        m_countBefore = m_tree.childCount(parent);
    }
    void nodesInserted() override
    {
        // Each insert is expected to add exactly one node, so announcing several nodes in one
        // insert fails here.
        EXPECT_EQ(m_tree.childCount(m_pending.parent), m_countBefore + 1);
        ++inserts;
    }
    void nodesAboutToBeRemoved(NewsNode *parent, int first, int last) override
    {
        // A removal must name rows that exist.
        EXPECT_LT(last, m_tree.childCount(parent));
        m_pending = {parent, first, last};
        m_countBefore = m_tree.childCount(parent);
    }
    void nodesRemoved() override
    {
        // The count must drop by exactly the announced range, so a node removed together with its
        // descendants counts as one row.
        EXPECT_EQ(m_tree.childCount(m_pending.parent),
                  m_countBefore - (m_pending.last - m_pending.first + 1));
        ++removals;
    }
    // Moves are kept as (from, to) rows so they can be compared in order.
    void nodeAboutToBeMoved(NewsNode *, int from, int to) override { moves.push_back({from, to}); }
    void nodeMoved() override {}
    void nodeChanged(NewsNode *) override { ++changes; }
    void childrenAboutToBeSorted(NewsNode *) override {}
    void childrenSorted(NewsNode *) override { ++sorts; }
    void treeAboutToBeReset() override {}
    void treeReset() override { ++resets; }
    void selectionChanged(NewsNode *node) override { selections.push_back(node); }

    int inserts = 0;
    int removals = 0;
    int changes = 0;
    int sorts = 0;
    int resets = 0;
    std::vector<std::pair<int, int>> moves;
    std::vector<NewsNode *> selections;

private:
    struct Pending
    {
        NewsNode *parent = nullptr;
        int first = 0;
        int last = 0;
    };
    NewsTree &m_tree;
    Pending m_pending;
    int m_countBefore = 0;
};

QStringList texts(const NewsTree &tree, const NewsNode *parent)
{
    QStringList out;
    for (int row = 0; row < tree.childCount(parent); ++row) {
        const NewsNode *node = tree.child(parent, row);
        EXPECT_EQ(node->row(), row);
        EXPECT_EQ(node->parent(), parent);
        out << node->text();
    }
    return out;
}

} // namespace

TEST(NewsTree, ItemsAreFoundBySubscriptionAndNumber)
{
    NewsTree tree;
    NewsNode *group = tree.addGroup(QStringLiteral("G1X"), QStringLiteral("News"),
                                    QStringLiteral("GROUP"), QStringLiteral("group"));
    NewsNode *short_ = tree.addSubscription(group, QStringLiteral("8F99"), QStringLiteral("a"),
                                            QStringLiteral("a"), QStringLiteral("site"));
    NewsNode *long_ = tree.addSubscription(group, QStringLiteral("8F991B5A"), QStringLiteral("b"),
                                           QStringLiteral("b"), QStringLiteral("site"));
    // Each subscription gets items 1 to 12, so both have two-digit numbers.
    for (int n = 1; n <= 12; ++n) {
        tree.addItem(short_, n, QStringLiteral("s%1").arg(n), QStringLiteral("<READ>"),
                     QStringLiteral("item_read"), false);
        tree.addItem(long_, n, QStringLiteral("l%1").arg(n), QStringLiteral("<READ>"),
                     QStringLiteral("item_read"), false);
    }
    // "8F99" & 1 and "8F991B5A" share a prefix; keys are for display only.
    EXPECT_EQ(tree.item(QStringLiteral("8F991B5A"), 3)->text(), QStringLiteral("l3"));
    // Item 1 of "8F99" has the key "8F991", the id followed by the number, which is also a prefix
    // of the other id. Lookups still go by subscription and number, and subscription("8F991")
    // finds nothing.
    EXPECT_EQ(tree.item(QStringLiteral("8F99"), 1)->key(), QStringLiteral("8F991"));
    EXPECT_EQ(tree.item(QStringLiteral("8F99"), 1)->parent(), short_);
    EXPECT_EQ(tree.subscription(QStringLiteral("8F991")), nullptr);
    // A number past the last item, and 0, find nothing.
    EXPECT_EQ(tree.item(QStringLiteral("8F99"), 13), nullptr);
    EXPECT_EQ(tree.item(QStringLiteral("8F99"), 0), nullptr);

    // Removing an item in the middle keeps the others reachable by number.
    tree.remove(tree.item(QStringLiteral("8F99"), 5));
    EXPECT_EQ(tree.item(QStringLiteral("8F99"), 6)->text(), QStringLiteral("s6"));
    // The removed number finds nothing, while the later number still finds its own item.
    EXPECT_EQ(tree.item(QStringLiteral("8F99"), 5), nullptr);
}

TEST(NewsTree, RemovingANodeTakesItsDescendantsAndSelection)
{
    NewsTree tree;
    CheckingListener listener(tree);
    tree.setListener(&listener);
    NewsNode *group = tree.addGroup(QStringLiteral("G1X"), QStringLiteral("News"),
                                    QStringLiteral("GROUP"), QStringLiteral("group"));
    NewsNode *site = tree.addSubscription(group, QStringLiteral("AB"), QStringLiteral("a"),
                                          QStringLiteral("a"), QStringLiteral("site"));
    NewsNode *item = tree.addItem(site, 1, QStringLiteral("i"), QStringLiteral("<UNREAD>"),
                                  QStringLiteral("item_unread"), true);
    tree.setSelected(item);
    // Removing the group takes its subscription and item in one notification and clears the
    // selection. The listener hears that as a second selection change, to null.
    tree.remove(group);
    EXPECT_EQ(tree.selected(), nullptr);
    EXPECT_EQ(tree.subscription(QStringLiteral("AB")), nullptr);
    EXPECT_EQ(tree.group(QStringLiteral("G1X")), nullptr);
    EXPECT_TRUE(tree.isEmpty());
    // Three inserts: the group, the subscription and the item.
    EXPECT_EQ(listener.inserts, 3);
    EXPECT_EQ(listener.removals, 1);
    ASSERT_EQ(listener.selections.size(), 2u);
    EXPECT_EQ(listener.selections.back(), nullptr);
}

TEST(NewsTree, RemovingAllChildrenIsOneRemoval)
{
    NewsTree tree;
    CheckingListener listener(tree);
    tree.setListener(&listener);
    NewsNode *group = tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s);
    NewsNode *site = tree.addSubscription(group, u"AB"_s, u"a"_s, u"a"_s, u"site"_s);
    for (int n = 1; n <= 3; ++n)
        tree.addItem(site, n, u"i"_s, u"<UNREAD>"_s, u"item_unread"_s, true);
    tree.setSelected(tree.item(u"AB"_s, 2));

    // All three items go in one removal notification, and because the selected item is among them,
    // the selection is cleared.
    tree.removeChildren(site);
    EXPECT_EQ(site->childCount(), 0);
    EXPECT_EQ(tree.item(u"AB"_s, 2), nullptr);
    EXPECT_EQ(tree.selected(), nullptr);
    EXPECT_EQ(listener.removals, 1);
    tree.removeChildren(site); // nothing left: nothing heard
    EXPECT_EQ(listener.removals, 1);
}

TEST(NewsTree, SortedChildrenFollowTheirTexts)
{
    NewsTree tree;
    CheckingListener listener(tree);
    tree.setListener(&listener);
    NewsNode *group = tree.addGroup(QStringLiteral("G1X"), QStringLiteral("News"),
                                    QStringLiteral("GROUP"), QStringLiteral("group"));
    const auto add = [&](const QString &id, const QString &text) {
        return tree.addSubscription(group, id, text, text, QStringLiteral("site"));
    };
    add(QStringLiteral("A1"), QStringLiteral("zebra"));
    NewsNode *apple = add(QStringLiteral("A2"), QStringLiteral("Apple"));
    add(QStringLiteral("A3"), QStringLiteral("mango"));
    EXPECT_EQ(texts(tree, group), QStringList({u"zebra"_s, u"Apple"_s, u"mango"_s}));

    // Turning sorting on reorders the existing children once, without regard to case: "Apple",
    // "mango", "zebra".
    tree.setSortChildren(group, true);
    EXPECT_EQ(listener.sorts, 1);
    EXPECT_EQ(texts(tree, group), QStringList({u"Apple"_s, u"mango"_s, u"zebra"_s}));
    add(QStringLiteral("A4"), QStringLiteral("\u00c9clair")); // É sorts with E, not after z
    EXPECT_EQ(texts(tree, group),
              QStringList({u"Apple"_s, u"\u00c9clair"_s, u"mango"_s, u"zebra"_s}));

    // A recount that changes a title moves the node to its place.
    tree.setText(apple, QStringLiteral("xylophone (2 New)"));
    EXPECT_EQ(texts(tree, group),
              QStringList({u"\u00c9clair"_s, u"mango"_s, u"xylophone (2 New)"_s, u"zebra"_s}));
    ASSERT_EQ(listener.moves.size(), 1u);
    // "Apple" went from row 0 to row 2, announced as a single move.
    EXPECT_EQ(listener.moves[0], std::make_pair(0, 2));
    // Renaming it again brings the node to row 0, and the lookup by id follows it.
    tree.setText(apple, QStringLiteral("aardvark"));
    EXPECT_EQ(texts(tree, group).first(), QStringLiteral("aardvark"));
    EXPECT_EQ(tree.subscription(QStringLiteral("A2"))->row(), 0);
}

TEST(NewsTree, RootsSortOnlyWhenAsked)
{
    NewsTree tree;
    for (const QString &name : {u"b"_s, u"C"_s, u"a"_s})
        tree.addGroup(name + u'X', name, QStringLiteral("GROUP"), QStringLiteral("group"));
    // Roots keep their insertion order until setSortRoots is called.
    EXPECT_EQ(texts(tree, nullptr), QStringList({u"b"_s, u"C"_s, u"a"_s}));
    tree.setSortRoots(true);
    EXPECT_EQ(texts(tree, nullptr), QStringList({u"a"_s, u"b"_s, u"C"_s}));
    tree.addGroup(QStringLiteral("BBX"), QStringLiteral("B"), QStringLiteral("GROUP"),
                  QStringLiteral("group"));
    EXPECT_EQ(texts(tree, nullptr).indexOf(u"B"_s), 2); // after its equal "b"
}

TEST(NewsTree, ARebuildIsAnnouncedAsOneReset)
{
    NewsTree tree;
    CheckingListener listener(tree);
    tree.setListener(&listener);
    // This insert is heard because no rebuild is running yet.
    tree.addGroup(u"G1"_s, u"Old"_s, {}, {});
    ASSERT_EQ(listener.inserts, 1);

    // Between beginRebuild and endRebuild, inserts, text changes and selection are not announced.
    // endRebuild announces one reset instead, and the selection set inside the rebuild still
    // holds.
    tree.beginRebuild();
    tree.clear();
    NewsNode *group = tree.addGroup(u"G2"_s, u"News"_s, {}, {});
    NewsNode *site = tree.addSubscription(group, u"S1"_s, u"Daily"_s, {}, {});
    tree.addItem(site, 1, u"one"_s, {}, {}, true);
    tree.setText(site, u"Daily (1)"_s);
    tree.setSelected(site);
    EXPECT_EQ(listener.resets, 0);
    tree.endRebuild();

    EXPECT_EQ(listener.resets, 1);
    EXPECT_EQ(listener.inserts, 1);
    EXPECT_EQ(listener.changes, 0);
    EXPECT_TRUE(listener.selections.empty());
    EXPECT_EQ(texts(tree, nullptr), QStringList{u"News"_s});
    EXPECT_EQ(tree.selected(), site);

    // Outside a rebuild every change is heard again.
    tree.addItem(site, 2, u"two"_s, {}, {}, true);
    EXPECT_EQ(listener.inserts, 2);
}

TEST(NewsTree, ItemsThatLookAlikeChangeOneByOne)
{
    NewsTree tree;
    NewsNode *group = tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s);
    NewsNode *site = tree.addSubscription(group, u"S1X"_s, u"Site"_s, u"Site"_s, u"site"_s);
    NewsNode *first = tree.addItem(site, 1, u"one"_s, u"<UNREAD>"_s, u"item_unread"_s, true);
    NewsNode *second = tree.addItem(site, 2, u"two"_s, u"<UNREAD>"_s, u"item_unread"_s, true);
    // The listener is attached after the nodes are made, so only the changes below are counted.
    CheckingListener listener(tree);
    tree.setListener(&listener);

    // Each setter changes only the node it is given, and each real change is one nodeChanged, so
    // this makes two.
    tree.setTag(first, u"<READ>"_s);
    tree.setImageKey(first, u"item_read"_s);
    EXPECT_EQ(first->tag(), u"<READ>"_s);
    EXPECT_EQ(first->imageKey(), u"item_read"_s);
    EXPECT_EQ(second->tag(), u"<UNREAD>"_s);
    EXPECT_EQ(second->imageKey(), u"item_unread"_s);
    EXPECT_EQ(listener.changes, 2);

    // The same values again change nothing; a subscription's own tag is its alone.
    tree.setTag(second, u"<UNREAD>"_s);
    tree.setImageKey(first, u"item_read"_s);
    EXPECT_EQ(listener.changes, 2);
    // Changing a subscription's tag leaves its image and its group's tag as they were, and counts
    // as the third change.
    tree.setTag(site, u"Renamed"_s);
    EXPECT_EQ(site->tag(), u"Renamed"_s);
    EXPECT_EQ(site->imageKey(), u"site"_s);
    EXPECT_EQ(group->tag(), u"GROUP"_s);
    EXPECT_EQ(listener.changes, 3);

    // An item of the same look made after a clear reads it whole.
    tree.clear();
    site = tree.addSubscription(tree.addGroup(u"G1X"_s, u"News"_s, u"GROUP"_s, u"group"_s),
                                u"S1X"_s, u"Site"_s, u"Site"_s, u"site"_s);
    // The new item shows the tag and image it was given, not those of the item it replaced.
    NewsNode *again = tree.addItem(site, 1, u"one"_s, u"<READ>"_s, u"item_read"_s, false);
    EXPECT_EQ(again->tag(), u"<READ>"_s);
    EXPECT_EQ(again->imageKey(), u"item_read"_s);
    // Detaching leaves the tree with no pointer to the listener, which is destroyed before the
    // tree at the end of the scope.
    tree.setListener(nullptr);
}
