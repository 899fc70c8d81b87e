#include "platform/code_page.h"

#include <gtest/gtest.h>

using namespace brindle;

TEST(CodePage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = codepage::toText(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(codepage::toBytes(text), all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x81], QChar(0x81));
    EXPECT_EQ(text[0x9F], QChar(0x178));
    EXPECT_EQ(text[0xE9], QChar(0xE9));
    // Read eight at a time or one by one, every byte is the same character.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text[b], codepage::toText(all.mid(b, 1)).at(0)) << b;
}

TEST(CodePage, CharactersOutsideIt)
{
    const QString text = QStringLiteral("a") + QChar(0x3B1) + QStringLiteral("b") +
                         QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(codepage::toBytes(text), QByteArray("a?b?"));
    EXPECT_EQ(codepage::toBytes(text, codepage::Unmappable::Utf8Bytes),
              QByteArray("a\xCE\xB1"
                         "b\xF0\x9F\x98\x80"));
    EXPECT_EQ(codepage::toByte(QChar(0x3B1)), -1);
    // Outside it from the first character on, and a surrogate without its partner.
    EXPECT_EQ(codepage::toBytes(QString(QString(QChar(0x3B1)) + QChar(0xE9) + QChar(0xD800))),
              QByteArray("?\xE9?"));
}
