#pragma once

#include <QString>

namespace brindle {

// The feed an HTML page names in its head: the first <link rel="alternate"> of type
// application/rss+xml or application/atom+xml, its href resolved against the page's address.
// "" when the page names none, or only an address that is not http or https.
QString discoveredFeedAddress(const QString &pageText, const QString &pageAddress);

} // namespace brindle
