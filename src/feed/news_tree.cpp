/*
 * A tree with groups at the root, subscriptions under groups and items under subscriptions, where
 * each parent owns its children through vectors of unique_ptr. Groups and subscriptions carry a
 * Branch with their key, children, tag and image key, and are indexed by key in m_groups and
 * m_subscriptions; items hold a number and a pointer to a look shared through m_looks. Each
 * structural change keeps every child's m_row equal to its index and sends paired listener calls,
 * one before and one after. A parent marked for sorting keeps its children in collator order,
 * equal texts in the order they came.
 */
#include "feed/news_tree.h"

#include "core/text_helpers.h"

#include <algorithm>

namespace brindle {

// Half a million items: a node that grows past 40 bytes takes the next heap chunk size.
static_assert(sizeof(void *) != 8 || sizeof(NewsNode) <= 40, "an item node outgrew its chunk");

NewsNode::~NewsNode()
{
    // Deleting the branch deletes its children and so the whole subtree; items have no branch, so
    // for them this deletes null.
    delete branch();
}

QString NewsNode::key() const
{
    // An item's key is its parent's key with the number appended: key "feed" and number 7 give
    // "feed7"; an item without a parent has an empty key.
    if (m_kind == Kind::Item)
        return m_parent ? m_parent->key() + QString::number(m_number) : QString();
    return branch()->key;
}

NewsTree::NewsTree() : m_collator(displayCollator()) {}

NewsTree::~NewsTree() = default;

NewsTree::Children &NewsTree::childrenOf(NewsNode *parent)
{
    // Items have no children: nothing is ever added under one.
    Q_ASSERT(!parent || parent->branch());
    return parent ? parent->branch()->children : m_roots;
}

int NewsTree::childCount(const NewsNode *parent) const
{
    return parent ? parent->childCount() : rootCount();
}

NewsNode *NewsTree::child(const NewsNode *parent, int row) const
{
    return parent ? parent->child(row) : root(row);
}

bool NewsTree::sorts(const NewsNode *parent) const
{
    return parent ? parent->m_sortChildren : m_sortRoots;
}

// The row at which a node of that text belongs among sorted children, after its equals; skip is
// a child that is being moved and does not count.
int NewsTree::sortedRow(const Children &children, const QString &text, const NewsNode *skip) const
{
    // With skip, rows from skip's on read one further along, so the search runs as if the moved
    // node were already out: texts a, b, c with skip a and text d search only b and c and return
    // 2.
    const int skipRow = skip ? skip->m_row : -1;
    const int count = int(children.size()) - (skip ? 1 : 0);
    const auto at = [&](int virtualRow) {
        const int actual = (skip && virtualRow >= skipRow) ? virtualRow + 1 : virtualRow;
        return children[std::size_t(actual)].get();
    };
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        // Using <= moves past equal texts, so the result is the first row after every equal.
        if (m_collator.compare(at(middle)->text(), text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void NewsTree::renumber(Children &children, std::size_t from)
{
    for (std::size_t i = from; i < children.size(); ++i)
        children[i]->m_row = int(i);
}

NewsNode *NewsTree::insert(NewsNode *parent, std::unique_ptr<NewsNode> node)
{
    Children &children = childrenOf(parent);
    // An unsorted parent appends at the end.
    const int row =
        sorts(parent) ? sortedRow(children, node->text(), nullptr) : int(children.size());
    node->m_parent = parent;
    NewsNode *added = node.get();
    if (NewsTreeListener *listener = notified())
        listener->nodesAboutToBeInserted(parent, row, row);
    children.insert(children.begin() + row, std::move(node));
    // Every child from row on has shifted by one, so their rows are rewritten.
    renumber(children, std::size_t(row));
    if (NewsTreeListener *listener = notified())
        listener->nodesInserted();
    return added;
}

NewsNode *NewsTree::addGroup(const QString &groupId, const QString &text, const QString &tag,
                             const QString &imageKey)
{
    NewsNode *added =
        insert(nullptr, makeBranch(NewsNode::Kind::Group, groupId, text, tag, imageKey));
    m_groups.insert(groupId, added);
    return added;
}

std::unique_ptr<NewsNode> NewsTree::makeBranch(NewsNode::Kind kind, const QString &key,
                                               const QString &text, const QString &tag,
                                               const QString &imageKey)
{
    // The branch stays in a unique_ptr until the node holds it, so it is freed if creating the
    // node throws.
    auto branch = std::make_unique<NewsNode::Branch>(NewsNode::Branch{{tag, imageKey}, key, {}});
    std::unique_ptr<NewsNode> node(new NewsNode(kind, branch.get()));
    branch.release(); // the node's now
    node->m_text = CompactText(text);
    return node;
}

NewsNode *NewsTree::addSubscription(NewsNode *group, const QString &siteId, const QString &text,
                                    const QString &tag, const QString &imageKey)
{
    NewsNode *added =
        insert(group, makeBranch(NewsNode::Kind::Subscription, siteId, text, tag, imageKey));
    m_subscriptions.insert(siteId, added);
    return added;
}

NewsNode *NewsTree::addItem(NewsNode *subscription, int number, const QString &text,
                            const QString &tag, const QString &imageKey, bool bold)
{
    return insert(subscription, makeItem(number, text, tag, imageKey, bold));
}

void NewsTree::forget(NewsNode *node)
{
    // Checked for every node of the subtree, items included, so the selection never points at a
    // node that has left the tree.
    if (node == m_selected)
        setSelected(nullptr);
    if (node->m_kind == NewsNode::Kind::Group)
        m_groups.remove(node->branch()->key);
    else if (node->m_kind == NewsNode::Kind::Subscription)
        m_subscriptions.remove(node->branch()->key);
    else
        return; // items have no children and no index entry
    // Every group and subscription beneath also loses its index entry, so no key lookup finds any
    // part of the removed subtree.
    for (const auto &child : node->branch()->children)
        forget(child.get());
}

void NewsTree::remove(NewsNode *node)
{
    if (!node)
        return;
    // The index is cleaned before the erase; the erase destroys node and its subtree, so node must
    // not be used afterwards.
    forget(node);
    NewsNode *parent = node->m_parent;
    Children &children = childrenOf(parent);
    const int row = node->m_row;
    if (NewsTreeListener *listener = notified())
        listener->nodesAboutToBeRemoved(parent, row, row);
    children.erase(children.begin() + row);
    renumber(children, std::size_t(row));
    if (NewsTreeListener *listener = notified())
        listener->nodesRemoved();
}

NewsTree::Children NewsTree::takeChildren(NewsNode *parent)
{
    Children taken;
    // An item has no children: nothing is taken and no listener call is made.
    if (parent && !parent->branch())
        return taken;
    Children &children = childrenOf(parent);
    if (children.empty())
        return taken;
    for (const auto &child : children)
        forget(child.get());
    // One notification covers rows 0 to count - 1; the nodes pass to the caller still owned, not
    // destroyed.
    if (NewsTreeListener *listener = notified())
        listener->nodesAboutToBeRemoved(parent, 0, int(children.size()) - 1);
    taken.swap(children);
    if (NewsTreeListener *listener = notified())
        listener->nodesRemoved();
    return taken;
}

void NewsTree::removeChildren(NewsNode *parent)
{
    // The returned vector is dropped here, destroying every child.
    takeChildren(parent);
}

std::unique_ptr<NewsNode> NewsTree::makeItem(int number, const QString &text, const QString &tag,
                                             const QString &imageKey, bool bold)
{
    return makeItem(number, CompactText(text), tag, imageKey, bold);
}

std::unique_ptr<NewsNode> NewsTree::makeItem(int number, CompactText &&text, const QString &tag,
                                             const QString &imageKey, bool bold)
{
    // The item points at a look shared with every item of the same tag and image key instead of
    // holding its own.
    std::unique_ptr<NewsNode> node(new NewsNode(NewsNode::Kind::Item, sharedLook(tag, imageKey)));
    node->m_number = number;
    node->m_text = std::move(text);
    node->m_bold = bold;
    return node;
}

std::vector<std::unique_ptr<NewsNode>>
NewsTree::swapItems(NewsNode *subscription, std::vector<std::unique_ptr<NewsNode>> items)
{
    // The old items leave first, so the listener sees a removal and then an insertion; they are
    // returned for the caller to keep or drop.
    Children old = takeChildren(subscription);
    Children &children = childrenOf(subscription);
    if (items.empty())
        return old;
    // A sorted subscription places each item by binary search with its own notification; an
    // unsorted one takes the vector as it is under one notification and gives each item its parent
    // and row.
    if (sorts(subscription)) {
        for (auto &item : items)
            insert(subscription, std::move(item));
        return old;
    }
    if (NewsTreeListener *listener = notified())
        listener->nodesAboutToBeInserted(subscription, 0, int(items.size()) - 1);
    children = std::move(items);
    for (std::size_t row = 0; row < children.size(); ++row) {
        children[row]->m_parent = subscription;
        children[row]->m_row = int(row);
    }
    if (NewsTreeListener *listener = notified())
        listener->nodesInserted();
    return old;
}

void NewsTree::beginRebuild()
{
    if (NewsTreeListener *listener = notified())
        listener->treeAboutToBeReset();
    ++m_rebuilding;
}

void NewsTree::endRebuild()
{
    // Rebuilds nest: only the endRebuild that brings the count back to zero reports the reset, and
    // it calls m_listener directly.
    if (--m_rebuilding == 0 && m_listener)
        m_listener->treeReset();
}

void NewsTree::clear()
{
    if (NewsTreeListener *listener = notified())
        listener->treeAboutToBeReset();
    // Selection and indexes go with the roots; clearing m_roots destroys every node.
    m_selected = nullptr;
    m_groups.clear();
    m_subscriptions.clear();
    m_roots.clear();
    if (NewsTreeListener *listener = notified())
        listener->treeReset();
}

NewsNode *NewsTree::group(const QString &groupId) const
{
    return m_groups.value(groupId);
}

NewsNode *NewsTree::subscription(const QString &siteId) const
{
    return m_subscriptions.value(siteId);
}

NewsNode *NewsTree::item(const QString &siteId, int number) const
{
    const NewsNode *parent = subscription(siteId);
    // Item numbers start at 1; a missing subscription or a number below 1 gives null.
    if (!parent || number < 1)
        return nullptr;
    // Items are added in number order, so item n is normally the n-th child.
    if (number <= parent->childCount() && parent->child(number - 1)->m_number == number)
        return parent->child(number - 1);
    // When rows and numbers disagree, as after sorting, every child is scanned.
    for (const auto &child : parent->branch()->children) {
        if (child->m_number == number)
            return child.get();
    }
    return nullptr;
}

void NewsTree::changed(NewsNode *node)
{
    if (NewsTreeListener *listener = notified())
        listener->nodeChanged(node);
}

void NewsTree::setText(NewsNode *node, const QString &text)
{
    // Equal text changes nothing and sends no notification.
    if (node->m_text == text)
        return;
    node->m_text = CompactText(text);
    changed(node);
    NewsNode *parent = node->m_parent;
    if (!sorts(parent))
        return;
    Children &children = childrenOf(parent);
    const int from = node->m_row;
    // to counts rows without the node, which is also the index the node has after the move.
    const int to = sortedRow(children, text, node);
    if (to == from)
        return;
    if (NewsTreeListener *listener = notified())
        listener->nodeAboutToBeMoved(parent, from, to);
    auto first = children.begin() + std::min(from, to);
    auto last = children.begin() + std::max(from, to) + 1;
    // Moving down rotates the range left by one, moving up rotates it right: from 4 to 1 puts the
    // node at 1 and shifts rows 1 to 3 to 2 to 4.
    if (from < to)
        std::rotate(first, first + 1, last);
    else
        std::rotate(first, last - 1, last);
    // Only rows between from and to change, but each row from the lower of them on is rewritten.
    renumber(children, std::size_t(std::min(from, to)));
    if (NewsTreeListener *listener = notified())
        listener->nodeMoved();
}

const NewsNode::Look *NewsTree::sharedLook(const QString &tag, const QString &imageKey)
{
    // Items come in runs of the same look: the last one saves most of the look-ups.
    if (m_lastLook && m_lastLook->tag == tag && m_lastLook->imageKey == imageKey)
        return m_lastLook;
    // The stored look is the one shared by all items with this tag and image key, and it is kept
    // as the first candidate for the next call.
    m_lastLook = &*m_looks.insert(NewsNode::Look{tag, imageKey}).first;
    return m_lastLook;
}

void NewsTree::setLook(NewsNode *node, const QString &tag, const QString &imageKey)
{
    if (node->tag() == tag && node->imageKey() == imageKey)
        return;
    // A group or subscription keeps its look in its branch; an item switches to another shared
    // look, so the items that shared its old one keep theirs.
    if (NewsNode::Branch *branch = node->branch()) {
        branch->tag = tag;
        branch->imageKey = imageKey;
    } else {
        node->m_look = sharedLook(tag, imageKey);
    }
    changed(node);
}

void NewsTree::setTag(NewsNode *node, const QString &tag)
{
    setLook(node, tag, node->imageKey());
}

void NewsTree::setImageKey(NewsNode *node, const QString &imageKey)
{
    setLook(node, node->tag(), imageKey);
}

void NewsTree::setBold(NewsNode *node, bool bold)
{
    assign(node, &NewsNode::m_bold, bold);
}

void NewsTree::setBackground(NewsNode *node, qint32 colour)
{
    assign(node, &NewsNode::m_background, colour);
}

void NewsTree::setExpanded(NewsNode *node, bool expanded)
{
    assign(node, &NewsNode::m_expanded, expanded);
}

void NewsTree::sortChildren(NewsNode *parent)
{
    // Items have no children to sort.
    if (parent && !parent->branch())
        return;
    Children &children = childrenOf(parent);
    if (NewsTreeListener *listener = notified())
        listener->childrenAboutToBeSorted(parent);
    // stable_sort keeps equal texts in their present order, matching sortedRow, which places a
    // node after its equals.
    std::stable_sort(children.begin(), children.end(), [this](const auto &a, const auto &b) {
        return m_collator.compare(a->text(), b->text()) < 0;
    });
    renumber(children, 0);
    if (NewsTreeListener *listener = notified())
        listener->childrenSorted(parent);
}

void NewsTree::setSortChildren(NewsNode *node, bool sorted)
{
    // Turning sorting off keeps the present order; turning it on sorts at once, and later inserts
    // and renames keep that order.
    if (node->m_sortChildren == sorted)
        return;
    node->m_sortChildren = sorted;
    if (sorted)
        sortChildren(node);
}

void NewsTree::setSortRoots(bool sorted)
{
    if (m_sortRoots == sorted)
        return;
    m_sortRoots = sorted;
    if (sorted)
        sortChildren(nullptr);
}

void NewsTree::setSelected(NewsNode *node)
{
    // Only a real change of selection reaches the listener.
    if (m_selected == node)
        return;
    m_selected = node;
    if (NewsTreeListener *listener = notified())
        listener->selectionChanged(node);
}

} // namespace brindle
