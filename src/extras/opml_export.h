#pragma once

#include <QByteArray>

namespace brindle {

class SubscriptionStore;

// Every subscription as an OPML 2.0 document: one outline per named group in list order, holding
// its subscriptions in list order (type "rss", text and title the display name, xmlUrl the feed
// address, htmlUrl the channel link). Subscriptions whose group is not listed stand at the top
// level, as the tree puts them under the default group anyway.
QByteArray exportOpml(const SubscriptionStore &subscriptions);

} // namespace brindle
