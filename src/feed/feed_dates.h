#pragma once

#include <QString>

namespace brindle {

// A date of the form Atom and Dublin Core use (RFC 3339 / W3C: "2003-12-13T18:30:02Z",
// "2003-12-13T18:30+01:00", "2003-12-13") in the form RSS uses (RFC 822: "Sat, 13 Dec 2003
// 18:30:02 GMT"), keeping its offset. A text of another form comes back as it is, trimmed.
QString rfc822Date(const QString &w3cDate);

} // namespace brindle
