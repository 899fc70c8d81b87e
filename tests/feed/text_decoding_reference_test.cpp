// The fast decoders against their plain definitions: tricky cases, many generated texts and
// real feed files.
#include "core/file_helpers.h"
#include "feed/feed_scanner.h"
#include "feed/reference_decoding.h"
#include "feed/text_decoding.h"
#include "platform/code_page.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

QString fromBytes(const QByteArray &bytes)
{
    QString text;
    for (const char b : bytes)
        text += codepage::toChar(static_cast<unsigned char>(b));
    return text;
}

// Pieces that form, nest, overlap and chain entities, CDATA markers and references: halves of
// each, the characters that replacements and removals bring together, and references whose
// characters are themselves parts of references or markers.
const QStringList &entityPieces()
{
    static const QStringList pieces = {
        u"&"_s,         u"amp;"_s,    u"&amp;"_s,  u"lt;"_s,    u"&lt;"_s,    u"gt;"_s,
        u"&gt;"_s,      u"quot;"_s,   u"apos;"_s,  u"pound;"_s, u"&pound;"_s, u"&apos;"_s,
        u"&#"_s,        u"#"_s,       u"0"_s,      u"3"_s,      u"5"_s,       u"6"_s,
        u"8"_s,         u"9"_s,       u";"_s,      u"&#038;"_s, u"&#035;"_s,  u"&#048;"_s,
        u"&#051;"_s,    u"&#053;"_s,  u"&#054;"_s, u"&#059;"_s, u"&#065;"_s,  u"#065;"_s,
        u"&#033;"_s,    u"&#060;"_s,  u"&#062;"_s, u"&#093;"_s, u"&#091;"_s,  u"&#233;"_s,
        u"<![CDATA["_s, u"]]>"_s,     u"<!["_s,    u"CDATA["_s, u"<![CD"_s,   u"ATA["_s,
        u"]]"_s,        u"]"_s,       u">"_s,      u"<"_s,      u"!"_s,       u"["_s,
        u"![CDATA["_s,  u"&lt;!"_s,   u"]]&gt;"_s, u"&#0"_s,    u"&#06"_s,    u"65;"_s,
        u"5;"_s,        u"#0"_s,      u"38;"_s,    u"x"_s,      u" "_s,       u"p"_s,
        u"a"_s,         u"&#8217;"_s, u"&quot;"_s,
    };
    return pieces;
}

QString generatedText(std::mt19937 &random, int maxPieces)
{
    const QStringList &pieces = entityPieces();
    const int count = int(random() % unsigned(maxPieces + 1));
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces[int(random() % unsigned(pieces.size()))];
    return text;
}

} // namespace

TEST(DecodeEntitiesReference, TrickyCases)
{
    // Each is a way one step's work feeds a later step, or the same step again.
    const char16_t *const cases[] = {
        u"&amp;amp;amp;",
        u"&amp;amp;lt;",
        u"&amp;apos;&amp;quot;&amp;pound;",
        u"&amp;&amp;amp;x&amp;",
        u"&lt;![CDATA[a]]&gt;",
        u"&lt;<![CDATA[![CDATA[x",
        u"<![CD<![CDATA[ATA[x",
        u"<![CDATA[<![CDATA[x",
        u"]]]]>>",
        u"]]]]&gt;",
        u"]]<![CDATA[>",
        u"]<![CDATA[]>",
        u"<![CD]]>ATA[",
        u"&#0<![CDATA[65;",
        u"&#0]]>65;",
        u"&amp;<![CDATA[#065;",
        u"&#038;<![CDATA[#065;",
        u"&amp;&#035;065;",
        u"&#038;#038;#065;",
        u"&#038;#065;",
        u"&#038;&#035;065;",
        u"&#&#048;65;",
        u"&#0&#054;5;",
        u"&#06&#053;;",
        u"&#065&#059;",
        u"&#038;#0&#054;5;",
        u"&lt;&#033;[CDATA[",
        u"&#060;![CDATA[x",
        u"]]&#062;",
        u"&#093;]>",
        u"&amp;#038;#065;",
        u"&lt;p&gt;&lt;/p&gt;",
        u"&#038;&#038;#038;#065;",
        u"a &amp;#8217; b",
        u"&lt;![CDATA[x",
        u"&#<![CDATA[065;",
        u"&#]]>065;",
        u"]]<![CDATA[&gt;",
        u"<<![CDATA[![CDATA[x",
        u"&#065<![CDATA[;x",
        u"&#06]]>5;",
        u"&#038;]]>#065;",
        u"&amp;]]>apos;",
        u"<![CDATA[]]>",
        u"&lt;&gt;&amp;&apos;&quot;",
    };
    for (const char16_t *text : cases) {
        const QString in = QString::fromUtf16(text);
        EXPECT_EQ(Decode_Entities(in), reference::decodeEntities(in)) << in.toStdString();
    }
}

TEST(DecodeEntitiesReference, MatchesTheDefinitionOnGeneratedTexts)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 60000; ++round) {
        const QString text = generatedText(random, 24);
        ASSERT_EQ(Decode_Entities(text), reference::decodeEntities(text)) << text.toStdString();
    }
}

TEST(DecodeEntitiesReference, MatchesTheDefinitionOnLongTexts)
{
    // Long texts of many separate stretches, some words and line breaks between them.
    std::mt19937 random(99);
    const QStringList words = {u"Caf\u00e9 "_s, u"word "_s, u"\n"_s, u"<p>"_s, u"\u65e5"_s};
    for (int round = 0; round < 30; ++round) {
        QString text;
        for (int i = 0; i < 400; ++i)
            text += generatedText(random, 4) + words[int(random() % unsigned(words.size()))];
        ASSERT_EQ(Decode_Entities(text), reference::decodeEntities(text)) << round;
    }
}

TEST(ReplaceRepeatedReference, MatchesTheDefinitionOnGeneratedTexts)
{
    // Small alphabets make overlapping and re-forming occurrences common. The replacement is
    // shorter than the find text, so the definition itself always ends.
    std::mt19937 random(7);
    const auto randomText = [&random](int maxLength) {
        QString text;
        const int length = int(random() % (maxLength + 1));
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + char16_t(random() % 3));
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        QString find = randomText(4);
        if (find.isEmpty())
            find = QStringLiteral("a");
        const QString replacement = randomText(int(find.size()) - 1).left(find.size() - 1);
        const QString text = randomText(30);
        ASSERT_EQ(Replace_Repeated(text, find, replacement),
                  reference::replaceRepeated(text, find, replacement))
            << text.toStdString() << " / " << find.toStdString() << " -> "
            << replacement.toStdString();
    }
}

TEST(DecodeUtf8Reference, EverySequenceOfInterestingBytes)
{
    // Bytes at the edges of every class: ASCII, zero, continuation bytes, the overlong leads,
    // the leads whose second byte is limited (E0, ED, F0, F4) and the bytes no sequence uses.
    const unsigned char classes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                     0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                     0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    const int n = int(std::size(classes));
    int checked = 0;
    for (int length = 1; length <= 4; ++length) {
        int total = 1;
        for (int k = 0; k < length; ++k)
            total *= n;
        for (int index = 0; index < total; ++index) {
            QByteArray bytes;
            for (int k = 0, rest = index; k < length; ++k, rest /= n)
                bytes.append(static_cast<char>(classes[rest % n]));
            const QString text = fromBytes(bytes);
            ASSERT_EQ(Decode_UTF8(text), reference::decodeUtf8(text)) << bytes.toHex().data();
            ++checked;
        }
    }
    EXPECT_EQ(checked, n + n * n + n * n * n + n * n * n * n);
}

TEST(DecodeUtf8Reference, GeneratedTextsWithCharactersOutsideTheCodePage)
{
    // Mostly well-formed UTF-8 with damage, and characters no byte stands for (which become
    // '?', a surrogate pair as one), as a text handed in from elsewhere may hold.
    std::mt19937 random(5);
    const QStringList pieces = {
        fromBytes("\xC3\xA9"),
        fromBytes("\xE2\x80\x99"),
        fromBytes("\xF0\x9F\x98\x80"),
        fromBytes("\xEF\xBB\xBF"),
        fromBytes("\xE2\x80"),
        fromBytes("\xF0\x9F"),
        fromBytes("\xED\xA0\x80"),
        fromBytes("\x80"),
        fromBytes("\xFF"),
        u"ab"_s,
        QString(QChar(0x3B1)),
        QString::fromUcs4(U"\U0001F600", 1),
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)),
        QString(QChar(0)),
        QString(QChar(0x20AC)),
        QString(QChar(0x81)),
        u"<p>"_s,
    };
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % unsigned(pieces.size()))];
        ASSERT_EQ(Decode_UTF8(text), reference::decodeUtf8(text)) << text.toStdString();
    }
}

TEST(DecodeFeedTextReference, FeedFiles)
{
    const QStringList paths = reference::feedFilePaths();
    for (const QString &path : paths) {
        const QString text = ReadTextFile(path);
        const QString expected =
            reference::decodeEntities(Has_UTF8_Marker(text) ? reference::decodeUtf8(text) : text);
        ASSERT_EQ(Decode_Feed_Text(text), expected) << path.toStdString();
    }
    EXPECT_GE(paths.size(), 10);
}
