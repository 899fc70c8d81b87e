#pragma once

#include <QString>
#include <QtGlobal>

namespace brindle {

// CRC-32 of IEEE 802.3 (the one of zlib and PNG) and the identifier texts made from it.
class cCRC
{
public:
    // The CRC of bytes[0 .. lastIndex], continuing from startValue (0 for a fresh CRC).
    static qint32 CRC32(const unsigned char *bytes, qsizetype lastIndex, qint32 startValue);

    // The identifier text of a text's CRC: upper-case hexadecimal without leading zeros, with
    // "X" appended when it holds no letter, so that an identifier is never all digits. Each
    // character counts as its code-page byte; a character outside the code page counts as its
    // UTF-8 bytes, so that distinct addresses keep distinct identifiers.
    static QString StringCRC32(const QString &text);
};

// Shorthand for the identifier text used as SiteId and GroupId.
inline QString StringCRC32(const QString &text)
{
    return cCRC::StringCRC32(text);
}

} // namespace brindle
