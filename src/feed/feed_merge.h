#pragma once

#include <QString>

namespace brindle {

class NewsTreeController;

// Merges a downloaded feed file with the cached items of its subscription: stores the channel
// values, and when the feed brings anything new, replaces the cached items in store and tree by
// the feed's, every item already known keeping its state. Then recounts the subscription, which
// raises the new-items alert when alertsOn.
void MERGE_News_File(NewsTreeController &controller, const QString &path, const QString &siteId,
                     bool alertsOn);

} // namespace brindle
