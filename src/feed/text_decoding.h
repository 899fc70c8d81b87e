#pragma once

#include <QString>

// Turning the byte-per-character text of a feed file into the text the parser reads.
namespace brindle {

// True when the text declares itself UTF-8 as encoding="utf-8 (any case, double quote, no
// blanks), anywhere in the text.
bool Has_UTF8_Marker(const QString &text);

// Maps a byte-per-character text back to its bytes and decodes them as UTF-8, up to the first
// zero byte. Each broken sequence becomes one U+FFFD (a byte that fits no sequence counts as one)
// and does not stop the decoding; a byte-order mark stays.
QString Decode_UTF8(const QString &text);

// Replaces the first occurrence of find and searches again from the start, until none is left;
// a replacement that forms a new occurrence is replaced too. Runs in linear time. A replacement
// at least as long as find is made once over the occurrences in the text: searching again could
// go on for ever.
QString Replace_Repeated(const QString &text, const QString &find, const QString &replacement);

// The fixed entities, the CDATA markers and the three-digit references &#033; to &#255;.
QString Decode_Entities(const QString &text);

// A title as plain text shows it: markup tags ("<i>", "</b>", "<br/>") removed, then every
// numeric character reference that is left in it, decimal ("&#8217;") or hexadecimal
// ("&#x2014;"), becomes its character, once. References to no
// character, to control characters or to surrogates stay as written. Only for showing: stored
// values and the identities made from them keep the references.
QString plainDisplayText(const QString &text);

enum class KeepSpaces
{
    No,
    Yes
};
// Line breaks and tabs become spaces (KeepSpaces::Yes), or they and the spaces go (No).
QString Flatten_Whitespace(const QString &text, KeepSpaces keepSpaces);

} // namespace brindle
