/*
 * Checks CompactText. It stores a string as one byte per character when every UTF-16 unit fits in
 * Latin-1, and as UTF-16 otherwise. It must give back the same units, null-ness, size and equality
 * as the QString it was made from, whether built from a QString or directly from UTF-8 bytes.
 */
#include "core/compact_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

// Builds a QString from raw UTF-16 units, so cases can hold embedded zeros and lone surrogates
// that string literals cannot. char16_t and QChar are both 16 bits wide.
QString fromUnits(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(std::data(units)), qsizetype(units.size()));
}

// The same characters, and null exactly when the original is.
void expectSame(const QString &got, const QString &want)
{
    // Null-ness is checked separately because QString equality treats a null and an empty string
    // as equal.
    EXPECT_EQ(got.isNull(), want.isNull());
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(got.at(i).unicode(), want.at(i).unicode()) << "at " << i;
}

TEST(CompactTextTest, GivesBackExactlyTheTextItWasMadeFrom)
{
    struct Case
    {
        const char *name;
        QString text;
        bool narrow;
    };
    // A text is narrow when each unit is at most 0xFF. 0xFF stays narrow, 0x0100 does not, and
    // null and empty count as narrow.
    const Case cases[] = {
        {"null", QString(), true},
        {"empty", u""_s, true},
        {"ascii", u"Story 12: market report"_s, true},
        {"latin-1 letters and the last one", u"Café Zürich \u00ff"_s, true},
        {"an embedded zero", fromUnits({u'a', 0, u'b'}), true},
        {"past latin-1", u"Ölpreis \u0100"_s, false},
        {"cjk", u"新闻标题"_s, false},
        {"surrogate pair", u"news \U0001F4F0"_s, false},
        {"lone high surrogate", fromUnits({u'x', 0xD83D, u'y'}), false},
        {"lone low surrogate at the end", fromUnits({u'x', 0xDCF0}), false},
        {"leading byte order marks", fromUnits({0xFEFF, 0xFFFE, u'a'}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CompactText compact(c.text);
        expectSame(compact.toString(), c.text);
        EXPECT_EQ(compact.isNull(), c.text.isNull());
        EXPECT_EQ(compact.size(), c.text.size());
        EXPECT_EQ(compact.isNarrow(), c.narrow);
        if (c.narrow)
            EXPECT_EQ(QString(compact.latin1()), c.text);
        else
            EXPECT_EQ(compact.utf16(), c.text);
        EXPECT_TRUE(compact == c.text);
        if (!c.text.isEmpty()) {
            QString other = c.text;
            // Flipping the lowest bit of the last unit gives a same-length text that differs in
            // one place, and chopped(1) gives a prefix. Equality must therefore check both content
            // and length.
            other[other.size() - 1] = QChar(other.back().unicode() ^ 1);
            EXPECT_FALSE(compact == other);
            EXPECT_FALSE(compact == QStringView(c.text).chopped(1));
        }
    }
}

TEST(CompactTextTest, FromUtf8IsTheSameAsFromTheDecodedQString)
{
    // The byte strings put non-ASCII, invalid, cut and byte-order-mark bytes at different offsets
    // from runs of ASCII. Whatever QString::fromUtf8 makes of them, fromUtf8 must give the same
    // units and the same narrowness.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray(""),
        QByteArray("Plain ASCII title"),
        QByteArray("with\0zero", 9),
        QByteArray("caf\xc3\xa9"),
        QByteArray("twelve chars\xc3\xa9"),
        QByteArray("1234567\x80 a lone continuation byte at the end of a word"),
        QByteArray("a whole word of ASCII before \xc3\xa9 and more after it"),
        QByteArray("\xe6\x97\xa5\xe6\x9c\xac"),
        QByteArray("emoji \xf0\x9f\x93\xb0"),
        QByteArray("bad \xff byte"),
        QByteArray("cut \xc3"),
        QByteArray("\xef\xbb\xbf"
                   "byte order mark"),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const CompactText direct = CompactText::fromUtf8(bytes);
        const CompactText decoded(QString::fromUtf8(bytes));
        expectSame(direct.toString(), decoded.toString());
        EXPECT_EQ(direct.isNarrow(), decoded.isNarrow());
    }
}

TEST(CompactTextTest, ComparesAsQStringDoes)
{
    // Null and empty are equal, as for QString; a narrow text never equals one that needs two
    // bytes a character.
    EXPECT_TRUE(CompactText(QString()) == u""_s);
    EXPECT_TRUE(CompactText(u""_s) == QString());
    EXPECT_FALSE(CompactText(u"cafe"_s) == u"caf\u0100"_s);
    EXPECT_FALSE(CompactText(u"caf\u0100"_s) == u"cafe"_s);
    EXPECT_TRUE(CompactText(u"Caf\u00e9"_s) != u"Cafe"_s);
}

TEST(CompactTextTest, MovingHandsTheTextOver)
{
    CompactText first(u"first title"_s);
    CompactText second(std::move(first));
    // The moved-from object is left null.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second.toString(), u"first title"_s);
    CompactText third(u"third \u4e09"_s);
    third = std::move(second); // the old text is freed
    EXPECT_EQ(third.toString(), u"first title"_s);
    // Assigning an empty text must give an empty, non-null result, which expectSame checks.
    third = CompactText(u""_s);
    expectSame(third.toString(), u""_s);
}

} // namespace
} // namespace brindle
