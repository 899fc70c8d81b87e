#include "feed/next_unread.h"

#include "feed/item_status.h"
#include "feed/news_tree.h"

namespace brindle {
namespace {

bool isUnreadItem(const NewsNode *node)
{
    return node->kind() == NewsNode::Kind::Item && node->tag().contains(status::unread());
}

// Walks the nodes in tree order; stops and returns the node where found() says so.
template <typename Found>
NewsNode *walk(const NewsTree &tree, NewsNode *node, const Found &found)
{
    if (found(node))
        return node;
    for (int row = 0; row < tree.childCount(node); ++row) {
        if (NewsNode *hit = walk(tree, tree.child(node, row), found))
            return hit;
    }
    return nullptr;
}

template <typename Found>
NewsNode *walkAll(const NewsTree &tree, const Found &found)
{
    for (int row = 0; row < tree.rootCount(); ++row) {
        if (NewsNode *hit = walk(tree, tree.root(row), found))
            return hit;
    }
    return nullptr;
}

} // namespace

NewsNode *nextUnreadItem(const NewsTree &tree, const NewsNode *from)
{
    // Within the subscription first: on from the node, then round to its first item.
    const NewsNode *subscription = from && from->kind() == NewsNode::Kind::Item ? from->parent()
                                   : from && from->kind() == NewsNode::Kind::Subscription ? from
                                                                                          : nullptr;
    if (subscription) {
        const int start = from == subscription ? 0 : from->row() + 1;
        const int count = subscription->childCount();
        for (int step = 0; step < count; ++step) {
            NewsNode *item = subscription->child((start + step) % count);
            if (item != from && isUnreadItem(item))
                return item;
        }
    }
    bool passed = from == nullptr;
    NewsNode *first = nullptr; // the first unread item of the whole tree, for going round
    NewsNode *next = walkAll(tree, [&](NewsNode *node) {
        if (node == from) {
            passed = true;
            return false;
        }
        if (!isUnreadItem(node))
            return false;
        if (!first)
            first = node;
        return passed;
    });
    return next ? next : first;
}

} // namespace brindle
