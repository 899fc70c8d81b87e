#pragma once

#include <QByteArray>
#include <QString>

namespace brindle {

// The feed intake: the bytes a download brings, made into the feed file the reader reads right.
// The encoding by the rules of XML (converted to UTF-8 where the reader would misread it), Atom
// turned into RSS 2.0, and the RSS forms the scanner cannot see mended where they occur. A feed
// that the reader already reads right comes back byte for byte (shared, no copy). address is
// where the feed came from ("" when unknown); relative Atom links resolve against it. A declared
// encoding nobody knows is logged once per name and leaves the text as it is.
QByteArray takeInFeed(const QByteArray &bytes, const QString &address);

} // namespace brindle
