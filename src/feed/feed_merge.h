#pragma once

#include <QString>

#include <functional>

namespace brindle {

class NewsTreeController;

// Merges a downloaded feed file with the cached items of its subscription: stores the channel
// values, and when the feed brings anything new, replaces the cached items in store and tree by
// the feed's, every item already known keeping its state. Then recounts the subscription, which
// raises the new-items alert when alertsOn.
// All or nothing: false when the store could not keep it (locked, disk full); store, tree and
// titles are then as they were and no alert is raised. onStored runs once the store holds what
// the merge had to store (nothing, for a file without items), before the recount.
bool MERGE_News_File(NewsTreeController &controller, const QString &path, const QString &siteId,
                     bool alertsOn, const std::function<void()> &onStored = {});

} // namespace brindle
