#include "feed/text_decoding.h"

#include "feed/feed_scanner.h"
#include "platform/code_page.h"

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {
QString bytes(const char *raw, qsizetype size = -1)
{
    return codepage::toText(QByteArray(raw, size < 0 ? qsizetype(qstrlen(raw)) : size));
}
} // namespace

TEST(DecodeEntities, FixedEntitiesCdataAndReferences)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("&lt;b&gt; &amp; &apos;x&apos; &quot;y&quot; &pound;5"),
         QStringLiteral("<b> & 'x' \"y\" ") + QChar(0xA3) + QStringLiteral("5")},
        {QStringLiteral("&amp;amp;"), QStringLiteral("&")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {QStringLiteral("&amp;quot;"), QStringLiteral("\"")},
        {QStringLiteral("&amp;&amp;amp;x&amp;"), QStringLiteral("&&x&")},
        {QStringLiteral("&LT;&Amp;"), QStringLiteral("&LT;&Amp;")},
        {QStringLiteral("<![CDATA[<p>Hi</p>]]>"), QStringLiteral("<p>Hi</p>")},
        {QStringLiteral("<![CDATA[a &lt; b]]>"), QStringLiteral("a < b")},
        {QStringLiteral("&#039;"), QStringLiteral("'")},
        {QStringLiteral("&#39; &#8217; &#x27; &#032; &#256; &nbsp;"),
         QStringLiteral("&#39; &#8217; &#x27; &#032; &#256; &nbsp;")},
        {QStringLiteral("&#033;&#126;&#233;&#128;&#255;"),
         QStringLiteral("!~") + QChar(0xE9) + QChar(0x20AC) + QChar(0xFF)},
        // A reference formed by a replacement is decoded when its code is higher...
        {QStringLiteral("&#038;#065;"), QStringLiteral("A")},
        // ...and stays when it is not.
        {QStringLiteral("&#038;#038;"), QStringLiteral("&#038;")},
        {QStringLiteral("&#038;#035;"), QStringLiteral("&#035;")},
        {QStringLiteral("&amp;#065;"), QStringLiteral("A")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Decode_Entities(c.in), c.out);
    }
}

TEST(DecodeEntities, KeepsNulAndControlCharacters)
{
    const QString text = bytes("a\0&amp;\x01&#065;", 14);
    EXPECT_EQ(Decode_Entities(text), bytes("a\0&\x01"
                                           "A",
                                           5));
}

TEST(DecodeEntities, KeepsALeadingByteOrderMarkAsText)
{
    // Either form of the mark at the start is a character of the text like any other: it is
    // neither dropped nor taken as an order in which to read the rest.
    for (const char16_t mark : {char16_t(0xFEFF), char16_t(0xFFFE)}) {
        SCOPED_TRACE(int(mark));
        const QString decoded = Decode_Entities(QChar(mark) + u"&lt;b&gt;&amp;amp;x"_s);
        EXPECT_EQ(decoded, QChar(mark) + u"<b>&x"_s);
        EXPECT_EQ(Replace_Repeated(QChar(mark) + u"aab"_s, u"ab"_s, u"b"_s), QChar(mark) + u"b"_s);
    }
    // A UTF-8 feed that starts with the bytes of U+FFFE keeps its text readable.
    EXPECT_EQ(Decode_Feed_Text(bytes("\xEF\xBF\xBE<?xml encoding=\"utf-8\"?>&lt;t&gt;")),
              QChar(0xFFFE) + u"<?xml encoding=\"utf-8\"?><t>"_s);
}

TEST(Utf8Marker, DoubleQuotedDeclarationInAnyCase)
{
    const struct
    {
        const char *text;
        bool marked;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true},
        {"<rss><!-- encoding=\"Utf-8 --></rss>", true},
        {"<?xml version='1.0' encoding='utf-8'?>", false},
        {"<?xml encoding = \"utf-8\"?>", false},
        {"<?xml encoding=\"iso-8859-1\"?>", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Has_UTF8_Marker(bytes(c.text)), c.marked);
    }
}

TEST(DecodeUtf8, DecodesTheFileBytes)
{
    // "Grüße" and a Greek alpha, read byte per character.
    EXPECT_EQ(Decode_UTF8(bytes("Gr\xC3\xBC\xC3\x9F"
                                "e \xCE\xB1")),
              QStringLiteral("Gr") + QChar(0xFC) + QChar(0xDF) + QStringLiteral("e ") +
                  QChar(0x3B1));
    EXPECT_EQ(Decode_UTF8(QString()), QString());
}

TEST(DecodeUtf8, KeepsTheByteOrderMarkAndStopsAtZero)
{
    EXPECT_EQ(Decode_UTF8(bytes("\xEF\xBB\xBFok\0ignored", 14)),
              QString(QChar(0xFEFF)) + QStringLiteral("ok"));
}

TEST(DecodeUtf8, InvalidSequencesDoNotStopDecoding)
{
    const QString decoded = Decode_UTF8(bytes("a\xFF"
                                              "b\xC3"
                                              "c\xE2\x82"
                                              "d"));
    EXPECT_TRUE(decoded.startsWith(u'a'));
    EXPECT_TRUE(decoded.endsWith(u'd'));
    EXPECT_TRUE(decoded.contains(u'b'));
    EXPECT_TRUE(decoded.contains(u'c'));
    EXPECT_TRUE(decoded.contains(QChar::ReplacementCharacter));
}

TEST(DecodeUtf8, EachBrokenSequenceIsOneReplacementCharacter)
{
    const QString r(QChar::ReplacementCharacter);
    const struct
    {
        const char *bytes;
        QString decoded;
    } cases[] = {
        {"c\xE2\x82"
         "d",
         u"c"_s + r + u"d"_s},
        {"\xF0\x9F\x98"
         "A",
         r + u"A"_s},
        {"\xF0\x9F\x98", r},
        {"\xE2\x82\xE2\x82\xAC", r + u"\u20AC"_s},
        {"\x80\x80", r + r},
        {"\xC0\xAF", r + r},
        // Overlong, surrogate and too high: broken at the second byte.
        {"\xE0\x80\x80", r + r + r},
        {"\xED\xA0\x80", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QByteArray(c.bytes).toHex().toStdString());
        EXPECT_EQ(Decode_UTF8(bytes(c.bytes)), c.decoded);
    }
}

TEST(FlattenWhitespace, KeepOrDropSpaces)
{
    const QString text = QStringLiteral(" a\r\nb\tc d ");
    EXPECT_EQ(Flatten_Whitespace(text, KeepSpaces::Yes), QStringLiteral(" a  b c d "));
    EXPECT_EQ(Flatten_Whitespace(text, KeepSpaces::No), QStringLiteral("abcd"));
}

TEST(ReplaceRepeated, AReplacementNoShorterThanTheFindTextIsMadeOnce)
{
    // Searching again from the start would never end on the first three: the replacement
    // holds the find text, or forms it anew with the text around it at either edge.
    const struct
    {
        const char16_t *text, *find, *replacement, *expected;
    } cases[] = {
        {u"aab", u"ab", u"bbaa", u"abbaa"},
        {u"abb", u"ab", u"bbaa", u"bbaab"},
        {u"a-a", u"a", u"aa", u"aa-aa"},
        // Nothing forms anew: once is all the repeated search does.
        {u"xaxa", u"a", u"bc", u"xbcxbc"},
        {u"abc", u"", u"x", u"abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(Replace_Repeated(QString::fromUtf16(c.text), QString::fromUtf16(c.find),
                                   QString::fromUtf16(c.replacement)),
                  QString::fromUtf16(c.expected));
    }
}

TEST(PlainDisplayText, DecodesTheNumericReferencesLeftInTitles)
{
    const struct
    {
        QString stored;
        QString shown;
    } cases[] = {
        {u"It&#8217;s"_s, u"It\u2019s"_s},
        {u"a &#x2014; b &#X2014; c &#8212;"_s, u"a \u2014 b \u2014 c \u2014"_s},
        {u"&#39;q&#039;"_s, u"'q'"_s},
        {u"&#128512;"_s, QString::fromUcs4(U"\U0001F600", 1)},
        // Decoded once: what a reference yields is not decoded again.
        {u"&#38;#8217;"_s, u"&#8217;"_s},
        // Not references, or references to nothing that can be shown: as written.
        {u"&#; &#x; &#12 &#xZ1; &amp;"_s, u"&#; &#x; &#12 &#xZ1; &amp;"_s},
        {u"&#0;&#10;&#x7f;&#xD800;&#1114112;&#99999999999;"_s,
         u"&#0;&#10;&#x7f;&#xD800;&#1114112;&#99999999999;"_s},
        {u"plain"_s, u"plain"_s},
        {u"&#&#8217;"_s, u"&#\u2019"_s},
        // Markup tags go; what only looks a little like one stays. A reference to '<' is text.
        {u"It&#8217;s <i>winter</i> again<br/>"_s, u"It\u2019s winter again"_s},
        {u"<span class=\"x\">a</span> <!-- c -->b"_s, u"a b"_s},
        {u"a < b, <3, x<>y, <unclosed"_s, u"a < b, <3, x<>y, <unclosed"_s},
        {u"&#60;b&#62; &#60;/item>"_s, u"<b> </item>"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(plainDisplayText(c.stored), c.shown);
    }
}

TEST(DecodeEntities, LongChainsTakeLinearTime)
{
    // Each replacement forms the next occurrence, all in one stretch of the text: a search from
    // the start after each of the 50,000 replacements would not finish here.
    const int n = 50000;
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {u"x &amp;"_s + u"amp;"_s.repeated(n) + u" y"_s, u"x & y"_s},
        {u"<![CD"_s.repeated(n) + u"<![CDATA["_s + u"ATA["_s.repeated(n) + u"z"_s, u"z"_s},
        {u"]]"_s.repeated(n) + u"]]>"_s + u">"_s.repeated(n), QString()},
        {u"&#038;"_s + u"#038;"_s.repeated(n) + u"&#038;#065;"_s,
         u"&#038;"_s + u"#038;"_s.repeated(n - 1) + u"A"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Decode_Entities(c.in), c.out);
}
