#pragma once

#include <QString>

namespace brindle {

// "http://" in front unless the address already names http or https, and one final '/' off.
// The user's capitals stay: only the SiteId is made from the lower-cased address.
QString normaliseFeedAddress(QString address);

// The SiteId of a normalised feed address: the identifier text of the address in lower case.
QString siteIdForAddress(const QString &normalisedAddress);

// A feed address handed to the program from outside: "http(s)://...", "feed:http(s)://..." or
// "feed://host/path" (read as http). Anything else gives "" and the reason in error.
QString addressFromFeedLink(const QString &link, QString *error);

} // namespace brindle
