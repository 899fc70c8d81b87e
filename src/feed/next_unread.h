#pragma once

namespace brindle {

class NewsNode;
class NewsTree;

// The next unread item: within the node's subscription first (after the node, then round to the
// subscription's first item), then in tree order (groups, their subscriptions, their items, top
// to bottom), going round to the top when none follows; null when no item is unread. With no
// node given the search starts at the top.
NewsNode *nextUnreadItem(const NewsTree &tree, const NewsNode *from);

} // namespace brindle
