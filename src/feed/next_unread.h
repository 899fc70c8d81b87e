#pragma once

namespace brindle {

class NewsNode;
class NewsTree;

// The first unread item after the node in tree order (groups, their subscriptions, their items,
// top to bottom), going round to the top when none follows; null when no item is unread. With
// no node given the search starts at the top.
NewsNode *nextUnreadItem(const NewsTree &tree, const NewsNode *from);

} // namespace brindle
