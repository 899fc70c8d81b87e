#pragma once

#include "core/app_context.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"

#include <QString>

namespace brindle::bench {

// Caches count items under a subscription as a merge would leave them: every third unread.
inline void cacheItems(SettingsStore &store, const AppContext &context, SubscriptionStore &list,
                       const QString &siteId, int count)
{
    list.setSiteNumber(siteId, QStringLiteral("Total Items"), count);
    for (int n = 1; n <= count; ++n) {
        store.CreateKey(context.hive, list.itemKey(siteId, n));
        list.setItemText(siteId, n, QStringLiteral("Title"),
                         QStringLiteral("Story %1 of %2").arg(n).arg(siteId));
        list.setItemText(siteId, n, QStringLiteral("Link"),
                         QStringLiteral("http://example.org/%1/%2").arg(siteId).arg(n));
        list.setItemText(siteId, n, QStringLiteral("Tag"),
                         n % 3 == 0 ? QStringLiteral("<UNREAD>") : QStringLiteral("<READ>"));
    }
}

} // namespace brindle::bench
