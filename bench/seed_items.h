/*
 * Provides helpers for benchmarks that need a store already holding items, or the RSS text a
 * server would send. cacheItems writes items straight into a SubscriptionStore. feedText builds a
 * channel whose items are numbered from any chosen first item.
 */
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
    // Items are numbered 1 to count to match this total.
    list.setSiteNumber(siteId, QStringLiteral("Total Items"), count);
    Q_UNUSED(store);
    Q_UNUSED(context);
    for (int n = 1; n <= count; ++n) {
        // Only n divisible by 3 is tagged unread, so for count 10 items 3, 6 and 9 are unread and
        // the other seven are read.
        list.setItemValues(
            siteId, n,
            {{QStringLiteral("Title"), QStringLiteral("Story %1 of %2").arg(n).arg(siteId)},
             {QStringLiteral("Link"),
              QStringLiteral("http://example.org/%1/%2").arg(siteId).arg(n)},
             {QStringLiteral("Tag"),
              n % 3 == 0 ? QStringLiteral("<UNREAD>") : QStringLiteral("<READ>")}});
    }
}

// A feed of items firstItem, firstItem + 1, ... as servers send them.
inline QString feedText(int items, int firstItem)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel>"
                                  "<title>Bench</title><link>http://example.org/</link>\n");
    for (int k = firstItem; k < firstItem + items; ++k) {
        // arg fills every %1 with k. The description's markup stays entity-escaped, as it arrives
        // from a server, so a reader must decode it.
        text += QStringLiteral("<item><title>Story %1 &amp; more</title>"
                               "<link>http://example.org/story/%1</link><guid>g%1</guid>"
                               "<description>&lt;p&gt;Text of story %1, long enough to look like "
                               "a real summary of a real story.&lt;/p&gt;</description>"
                               "<pubDate>Fri, 11 Dec 2026 16:14:08 GMT</pubDate></item>\n")
                    .arg(k);
    }
    return text + QStringLiteral("</channel></rss>");
}

} // namespace brindle::bench
