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

// The address as it may be shown (tree, pages, log, exported lists): the password of a
// "user:password@" part left out, the user name kept; everything else exactly as given. The
// store keeps the address as the user gave it.
QString addressWithoutPassword(const QString &address);

} // namespace brindle
