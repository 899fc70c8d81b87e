#include "core/crc32.h"

#include <gtest/gtest.h>

using brindle::cCRC;
using brindle::StringCRC32;

TEST(Crc32, IdentifierTexts)
{
    const struct
    {
        QString text;
        QString id;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("352441C2")},
        // 0x09215987: no leading zero, and "X" because the digits hold no letter.
        {QStringLiteral("DEFAULT_SUBSCRIPTION"), QStringLiteral("9215987X")},
        // 0xCBF43926, the check value of this CRC: top bit set, all eight digits.
        {QStringLiteral("123456789"), QStringLiteral("CBF43926")},
        // Code-page characters count as their single byte: "é" is 0xE9.
        {QString(QChar(0xE9)), QStringLiteral("BD4B551")},
        // Nothing to sum gives a CRC of 0.
        {QString(), QStringLiteral("0X")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StringCRC32(c.text), c.id);
    }
}

TEST(Crc32, ContinuesFromAStartValue)
{
    const unsigned char bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const qint32 whole = cCRC::CRC32(bytes, 8, 0);
    EXPECT_EQ(static_cast<quint32>(whole), 0xCBF43926u);
    const qint32 head = cCRC::CRC32(bytes, 3, 0);
    EXPECT_EQ(cCRC::CRC32(bytes + 4, 4, head), whole);
    EXPECT_EQ(cCRC::CRC32(bytes, -1, 0), 0);
}

TEST(Crc32, CharactersOutsideTheCodePageKeepIdentifiersApart)
{
    // Two addresses that differ only in characters the code page lacks.
    const QString greek = QStringLiteral("http://example.org/") + QChar(0x03B1);
    const QString cyrillic = QStringLiteral("http://example.org/") + QChar(0x0430);
    EXPECT_NE(StringCRC32(greek), StringCRC32(cyrillic));
    EXPECT_NE(StringCRC32(greek), StringCRC32(QStringLiteral("http://example.org/?")));
}
