#pragma once

#include <QString>

namespace brindle {

// "http://" in front unless the address already names http or https, and one final '/' off.
// The user's capitals stay: only the SiteId is made from the lower-cased address.
QString normaliseFeedAddress(QString address);

// The SiteId of a normalised feed address: the identifier text of the address in lower case.
QString siteIdForAddress(const QString &normalisedAddress);

} // namespace brindle
