/*
 * Computes a table-driven CRC-32 and turns it into identifier text. The 256-entry table is built
 * at compile time. CRC32 folds each byte through it, and StringCRC32 runs CRC32 over the text's
 * code-page bytes and prints the result in upper-case hexadecimal.
 */
#include "core/crc32.h"

#include "platform/code_page.h"

#include <array>

namespace brindle {
namespace {

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 crc = n;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[n] = crc;
    }
    return table;
}

constexpr std::array<quint32, 256> kTable = makeTable();

} // namespace

qint32 cCRC::CRC32(const unsigned char *bytes, qsizetype lastIndex, qint32 startValue)
{
    // Inverting on the way in and on the way out lets a returned value be passed back as
    // startValue to continue over more bytes.
    quint32 crc = ~static_cast<quint32>(startValue);
    for (qsizetype i = 0; i <= lastIndex; ++i)
        crc = kTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return static_cast<qint32>(~crc);
}

QString cCRC::StringCRC32(const QString &text)
{
    const QByteArray bytes = codepage::toBytes(text, codepage::Unmappable::Utf8Bytes);
    // lastIndex is inclusive, hence size - 1. For an empty text it is -1, so the loop never runs,
    // the CRC is 0 and the identifier is "0X".
    const qint32 crc =
        CRC32(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size() - 1, 0);
    // Leading zeros are dropped: a CRC of 0x00A1B2C3 gives "A1B2C3".
    QString id = QString::number(static_cast<quint32>(crc), 16).toUpper();
    bool hasLetter = false;
    for (const QChar ch : id)
        hasLetter = hasLetter || (ch >= u'A' && ch <= u'Z');
    if (!hasLetter)
        id += u'X';
    return id;
}

} // namespace brindle
