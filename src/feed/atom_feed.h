#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Atom feeds (1.0 and 0.3) turned into the RSS 2.0 the reader understands.
namespace brindle {

// True when the document's first element is a feed (any prefix): a look at its start only.
bool startsAsAtom(QByteArrayView bytes);

// The Atom feed in the bytes (UTF-8 when utf8, else the code page's single bytes) as RSS 2.0 in
// UTF-8: channel title, link, description, lastBuildDate and image from the feed; per entry an item
// with title, link, guid, pubDate, author, category, enclosure and description. Relative links
// resolve against xml:base and the feed's address (else its own "self" link). Read with
// QXmlStreamReader: no entities, no network; a document with a DOCTYPE or that is no Atom feed
// gives an empty array. An error in the middle keeps the entries read before it.
QByteArray atomToRss(const QByteArray &bytes, bool utf8, const QString &address);

} // namespace brindle
