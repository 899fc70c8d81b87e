#pragma once

#include <QByteArray>
#include <QString>

// The first step of the feed intake: a feed's bytes made into what the reader decodes right.
// The reader takes a text as UTF-8 only when it holds encoding="utf-8 (any case) and as
// single-byte Windows-1252 otherwise, so every other text is converted to UTF-8 and labelled.
namespace brindle {

struct FeedEncoding
{
    QByteArray bytes;
    // The reader will decode the bytes as UTF-8 (they carry the marker); otherwise byte per
    // character in the code page.
    bool utf8 = false;
    // A declared encoding that no converter knows: the bytes were left as they came.
    QString unknownName;
};

// The encoding by the rules of XML: a byte-order mark, else the declaration's encoding, else
// UTF-8 when the bytes are valid UTF-8, else the bytes stay as they are. A UTF-8 text with the
// marker and a single-byte Western text without it come back unchanged (shared, no copy).
FeedEncoding normaliseFeedEncoding(const QByteArray &bytes);

// True when the bytes hold encoding="utf-8 in any case, as the reader looks for it.
bool hasUtf8Marker(const QByteArray &bytes);

} // namespace brindle
