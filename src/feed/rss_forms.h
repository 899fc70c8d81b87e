#pragma once

#include <QByteArray>

namespace brindle {

// The RSS forms the scanner cannot see, mended only where they occur: an item start tag with
// attributes other than rdf:... becomes "<item>" (in a feed without "<item rdf"), a closing tag
// loses the blanks before its '>', an item without a pubDate gets one from its dc:date, and an
// item whose description is missing or empty gets the text of its content:encoded. The bytes
// are UTF-8 or single-byte; comments and CDATA sections are left alone. A feed that needs none
// of it comes back unchanged (shared, no copy).
QByteArray mendRssForms(const QByteArray &bytes);

} // namespace brindle
