// The feed intake: what a download's bytes become before the reader sees them.
#include "core/channel_details.h"
#include "feed/atom_feed.h"
#include "feed/feed_dates.h"
#include "feed/feed_intake.h"
#include "feed/feed_scanner.h"
#include "platform/code_page.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// What the reader makes of the bytes after the intake.
struct ReadFeed
{
    ChannelDetails channel;
    QList<ItemDetails> items;
};

ReadFeed readAfterIntake(const QByteArray &bytes, const QString &address = QString())
{
    const QString text = Decode_Feed_Text(codepage::toText(takeInFeed(bytes, address)));
    ReadFeed feed;
    if (!Has_Items(text))
        return feed;
    feed.channel = Read_Channel_Details(Feed_Header(text).toString());
    for (const QStringView block : Split_Items(text))
        feed.items.append(Read_Item_Details(block));
    return feed;
}

QByteArray rssWithTitle(const QByteArray &declaration, const QByteArray &title)
{
    return declaration + "<rss><channel><title>" + title +
           "</title><item><title>i</title></item></channel></rss>";
}

QByteArray dataFile(const QString &name)
{
    QFile file(QStringLiteral(BRINDLE_TEST_DATA) + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QByteArray utf16(const QString &text, bool bigEndian, bool mark)
{
    QByteArray out;
    if (mark)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1}
                         : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return out;
}

TEST(FeedIntakeEncoding, EachEncodingIsReadAsItsCharacters)
{
    const QByteArray caféUtf8 = "Caf\xC3\xA9";
    const QByteArray caféLatin = "Caf\xE9";
    const QString café = u"Caf\u00E9"_s;
    const QString group = u"\u0413\u0440\u0443\u043F\u043F\u0430"_s; // "Группа"
    const QString utf16Feed =
        u"<rss><channel><title>" + group + u"</title><item><title>i</title></item></channel></rss>";
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString title;
        bool unchanged;
    };
    const Case cases[] = {
        {"UTF-8 with the exact marker",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"utf-8\"?>", caféUtf8), café, true},
        {"UTF-8 marker in capitals",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", caféUtf8), café, true},
        {"windows-1252",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x93Quote\x94"),
         u"\u201CQuote\u201D"_s, true},
        {"ISO-8859-1", rssWithTitle("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", caféLatin),
         café, true},
        {"US-ASCII", rssWithTitle("<?xml version=\"1.0\" encoding=\"us-ascii\"?>", "Plain"),
         u"Plain"_s, true},
        {"ASCII without a declaration", rssWithTitle("", "Plain"), u"Plain"_s, true},
        {"no declaration, not UTF-8", rssWithTitle("", caféLatin), café, true},
        {"no declaration, UTF-8", rssWithTitle("", caféUtf8), café, false},
        {"byte-order mark, no declaration", rssWithTitle("\xEF\xBB\xBF", caféUtf8), café, false},
        {"single quotes", rssWithTitle("<?xml version='1.0' encoding='UTF-8'?>", caféUtf8), café,
         false},
        {"blanks around the equals sign",
         rssWithTitle("<?xml version=\"1.0\" encoding = \"Utf-8\" ?>", caféUtf8), café, false},
        {"windows-1251",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                      "\xC3\xF0\xF3\xEF\xEF\xE0"),
         group, false},
        {"KOI8-R",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"koi8-r\"?>", "\xE7\xD2\xD5\xD0\xD0\xC1"),
         group, false},
        {"Shift_JIS",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "\x93\xFA\x96\x7B\x8C\xEA"),
         u"\u65E5\u672C\u8A9E"_s, false},
        {"ISO-8859-15", rssWithTitle("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>", "5\xA4"),
         u"5\u20AC"_s, false},
        {"Shift_JIS with a broken pair",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"shift_jis\"?>", "a\x81\x20"
                                                                        "b"),
         u"a\uFFFD b"_s, false},
        // A marker elsewhere would make the reader take a Western text for UTF-8.
        {"windows-1252 with a stray marker",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><!-- encoding=\"utf-8\" -->",
                      caféLatin),
         café, false},
        {"UTF-16 LE with mark and declaration",
         utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"_s + utf16Feed, false, true), group,
         false},
        {"UTF-16 BE with mark, no declaration", utf16(utf16Feed, true, true), group, false},
        {"UTF-16 LE without mark, declared",
         utf16(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"_s + utf16Feed, false, false), group,
         false},
        {"an encoding nobody knows",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"x-nobody-knows\"?>", caféLatin), café,
         true},
        {"a name with the converter's syntax",
         rssWithTitle("<?xml version=\"1.0\" encoding=\"latin1//translit\"?>", caféLatin), café,
         true},
    };
    for (const Case &c : cases) {
        const QByteArray out = takeInFeed(c.bytes, QString());
        EXPECT_EQ(out == c.bytes, c.unchanged) << c.what;
        const ReadFeed feed = readAfterIntake(c.bytes);
        EXPECT_EQ(feed.channel[ChannelDetails::Title], c.title) << c.what;
        EXPECT_EQ(feed.items.size(), 1) << c.what;
    }
}

TEST(FeedIntakeEncoding, FeedsTheReaderReadsRightPassUnchangedWithoutACopy)
{
    // (rss2_channel_and_items.xml is not among them: one of its items has only a dc:date.)
    for (const QString &name : {u"rdf_items.xml"_s, u"utf8_greek_japanese.xml"_s}) {
        const QByteArray bytes = dataFile(name);
        const QByteArray out = takeInFeed(bytes, u"http://example.org/feed"_s);
        EXPECT_EQ(out, bytes) << name.toStdString();
        EXPECT_TRUE(out.isSharedWith(bytes)) << name.toStdString();
    }
}

// An Atom document around the given entries.
QByteArray atom(const QByteArray &entries, const QByteArray &feedAttributes = QByteArray(),
                const QByteArray &head = "<title>Feed</title>")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
           "xmlns=\"http://www.w3.org/2005/Atom\"" +
           feedAttributes + ">" + head + entries + "</feed>";
}

TEST(FeedIntakeAtom, EntriesBecomeItems)
{
    struct Case
    {
        const char *what;
        QByteArray document;
        QString address;
        QString title;
        QString link;
        QString description;
        QString guid;
        QString pubDate;
    };
    const Case cases[] = {
        {"text title and summary",
         atom("<entry><title>3 &lt; 4 &amp; more</title><id>x1</id><summary>a "
              "&lt;b&gt;</summary><updated>2024-01-02T03:04:05Z</updated></entry>"),
         {},
         u"3 &#60; 4 & more"_s,
         {},
         u"a &lt;b&gt;"_s,
         u"x1"_s,
         u"Tue, 02 Jan 2024 03:04:05 GMT"_s},
        {"html title and content",
         atom("<entry><title type=\"html\">It&amp;#8217;s &lt;i&gt;here&lt;/i&gt;</title><content "
              "type=\"html\">&lt;p&gt;Hi&lt;/p&gt;</content><summary>no</"
              "summary><published>2024-05-06T07:08:09+02:00</"
              "published><updated>2024-06-01T00:00:00Z</updated></entry>"),
         {},
         u"It&#8217;s <i>here</i>"_s,
         {},
         u"<p>Hi</p>"_s,
         {},
         u"Mon, 06 May 2024 07:08:09 +0200"_s},
        {"xhtml title and content",
         atom("<entry><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">A "
              "<b>bold</b>\n step</div></title><content type=\"xhtml\"><div "
              "xmlns=\"http://www.w3.org/1999/xhtml\"><p class=\"c\">x<br/>y &amp; "
              "z</p></div></content></entry>"),
         {},
         u"A bold step"_s,
         {},
         u"<p class=\"c\">x<br/>y & z</p>"_s,
         {},
         {}},
        {"relative links against xml:base and the address",
         atom("<entry xml:base=\"posts/\"><title>t</title><link rel=\"alternate\" "
              "href=\"one.html\"/></entry>",
              " xml:base=\"/blog/\""),
         u"https://example.org/feeds/atom.xml"_s,
         u"t"_s,
         u"https://example.org/blog/posts/one.html"_s,
         {},
         {},
         {}},
        {"relative links against the self link when the address is unknown",
         atom("<entry><title>t</title><link href=\"/p/1\"/></entry>", {},
              "<title>F</title><link rel=\"self\" href=\"http://example.com/feed\"/>"),
         {},
         u"t"_s,
         u"http://example.com/p/1"_s,
         {},
         {},
         {}},
        {"no alternate link: the first",
         atom("<entry><title>t</title><link rel=\"related\" href=\"http://a.example/r\"/><link "
              "rel=\"enclosure\" href=\"http://a.example/e.mp3\"/></entry>"),
         {},
         u"t"_s,
         u"http://a.example/r"_s,
         {},
         {},
         {}},
        {"no id: no guid; an empty link: none",
         atom("<entry><title>t</title><link href=\"\"/><content>plain "
              "&lt;text&gt;</content></entry>"),
         u"http://example.org/feed"_s,
         u"t"_s,
         {},
         u"plain &lt;text&gt;"_s,
         {},
         {}},
        // Markup that would end the item, the title or the description, or switch the feed to
        // the RDF form, stays inside its value.
        {"hostile markup",
         atom("<entry><title>&lt;/title&gt;&lt;item rdf&gt;</title><content "
              "type=\"html\">&lt;/description&gt;&lt;/item&gt;&lt;title&gt;x&lt;/"
              "title&gt;&lt;b&gt;ok&lt;/b&gt;</content><link "
              "href=\"http://a.example/1\"/></entry><entry><title>second</title></entry>"),
         {},
         u"&#60;/title>&#60;item rdf>"_s,
         u"http://a.example/1"_s,
         u"&#60;/description>&#60;/item>&#60;title>x&#60;/title><b>ok</b>"_s,
         {},
         {}},
    };
    for (const Case &c : cases) {
        const ReadFeed feed = readAfterIntake(c.document, c.address);
        ASSERT_GE(feed.items.size(), 1) << c.what;
        const ItemDetails &item = feed.items.first();
        EXPECT_EQ(item[ItemDetails::Title], c.title) << c.what;
        EXPECT_EQ(item[ItemDetails::Link], c.link) << c.what;
        EXPECT_EQ(item[ItemDetails::Description], c.description) << c.what;
        EXPECT_EQ(item[ItemDetails::GUID], c.guid) << c.what;
        EXPECT_EQ(item[ItemDetails::PubDate], c.pubDate) << c.what;
    }
    EXPECT_EQ(readAfterIntake(cases[7].document).items.size(), 2);
}

// The written text itself, to the byte: how each kind of value is escaped, and how an element
// without content is closed.
TEST(FeedIntakeAtom, WrittenTextToTheByte)
{
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {atom("<entry><title>a &lt;b&gt; \"q\" &amp;</title><id>\tid&gt;&quot;</id><summary>say "
              "\"hi\" &amp; &lt;br&gt;</summary></entry><entry/>"),
         declaration +
             "<rss version=\"2.0\"><channel><title>Feed</title>\n<item><title>a &amp;#60;b&gt; "
             "&quot;q&quot; &amp;</title><guid>id&gt;&quot;</guid><description>say &amp;quot;hi"
             "&amp;quot; &amp;amp; &amp;lt;br&amp;gt;</description></item>\n<item/></channel>"
             "</rss>\n"},
        {atom("<entry><title type=\"html\">&lt;title&gt;x&lt;/title&gt; &lt;b&gt;</title></entry>",
              {}, {}),
         declaration + "<rss version=\"2.0\"><channel>\n<item><title>&amp;#60;title&gt;x&amp;#60;"
                       "/title&gt; &lt;b&gt;</title></item></channel></rss>\n"},
        {atom({}, {}, {}), declaration + "<rss version=\"2.0\"><channel/></rss>\n"},
    };
    for (const auto &[document, written] : cases)
        EXPECT_EQ(takeInFeed(document, QString()), written) << document.toStdString();
}

TEST(FeedIntakeAtom, TheChannelComesFromTheFeed)
{
    const QByteArray document =
        atom("<entry><title>t</title><author><name>Ann</name></author><category term=\"c1\"/>"
             "<category term=\"c2\"/></entry><entry><title>u</title></entry>",
             " xml:base=\"http://example.net/\"",
             "<title>Feed &amp; Co</title><subtitle>Sub</subtitle><link rel=\"self\" "
             "href=\"/atom\"/><link rel=\"alternate\" href=\"/home\"/><updated>2024-02-29T12:00:"
             "00.123-05:30</updated><icon>/i.png</icon><author><name>Feed Author</name></author>");
    const ReadFeed feed = readAfterIntake(document);
    EXPECT_EQ(feed.channel[ChannelDetails::Title], u"Feed & Co"_s);
    EXPECT_EQ(feed.channel[ChannelDetails::Link], u"http://example.net/home"_s);
    EXPECT_EQ(feed.channel[ChannelDetails::Description], u"Sub"_s);
    EXPECT_EQ(feed.channel[ChannelDetails::LastBuildDate], u"Thu, 29 Feb 2024 12:00:00 -0530"_s);
    EXPECT_EQ(feed.channel[ChannelDetails::ImageURL], u"http://example.net/i.png"_s);
    ASSERT_EQ(feed.items.size(), 2);
    EXPECT_EQ(feed.items[0][ItemDetails::Author], u"Ann"_s);
    EXPECT_EQ(feed.items[0][ItemDetails::Category], u"c1"_s);
    EXPECT_EQ(feed.items[1][ItemDetails::Author], u"Feed Author"_s); // inherited from the feed
}

TEST(FeedIntakeAtom, RefusedOrForeignDocumentsPassAsTheyAre)
{
    const QByteArray entry = "<entry><title>t</title></entry>";
    const QByteArray doctype =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE feed [<!ENTITY a \"aaaaaaaaaa\">]>\n<feed "
        "xmlns=\"http://www.w3.org/2005/Atom\"><title>&a;</title>" +
        entry + "</feed>";
    const QByteArray otherNamespace =
        "<feed xmlns=\"http://example.org/not-atom\">" + entry + "</feed>";
    for (const QByteArray &document : {doctype, otherNamespace}) {
        EXPECT_EQ(takeInFeed(document, QString()), document);
        EXPECT_TRUE(readAfterIntake(document).items.isEmpty());
    }
}

TEST(FeedIntakeAtom, ManyEntriesAndABrokenTail)
{
    QByteArray entries;
    for (int i = 0; i < 10000; ++i)
        entries += "<entry><title>n" + QByteArray::number(i) + "</title><id>" +
                   QByteArray::number(i) + "</id></entry>";
    const ReadFeed many = readAfterIntake(atom(entries));
    ASSERT_EQ(many.items.size(), 10000);
    EXPECT_EQ(many.items.last()[ItemDetails::Title], u"n9999"_s);

    // The entries before a fault in the document are kept; the one it cuts off is not.
    const QByteArray broken = atom("<entry><title>whole</title></entry><entry><title>cut</tit");
    const ReadFeed partial = readAfterIntake(broken);
    ASSERT_EQ(partial.items.size(), 1);
    EXPECT_EQ(partial.items[0][ItemDetails::Title], u"whole"_s);
}

TEST(FeedIntakeAtom, AmpersandsAsHtmlWritesThemAreRead)
{
    // Not well-formed XML: the feed is read again with its '&'s made XML.
    const QByteArray document =
        atom("<entry><title>A&nbsp;B &mdash; Q&A</title></entry><entry><title>&unknown; &amp; "
             "&#8217; &lt;</title></entry>");
    const ReadFeed feed = readAfterIntake(document);
    ASSERT_EQ(feed.items.size(), 2);
    EXPECT_EQ(feed.items[0][ItemDetails::Title], u"A\u00A0B \u2014 Q&A"_s);
    EXPECT_EQ(feed.items[1][ItemDetails::Title], u"&unknown; & \u2019 &#60;"_s);
}

TEST(FeedIntakeAtom, Atom03)
{
    const QByteArray document =
        "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title>Old</title>"
        "<tagline>Since 2003</tagline><entry><title>p</title><link rel=\"alternate\" "
        "href=\"http://o.example/p\"/><issued>2005-07-31T14:29:29+02:00</issued><content "
        "type=\"text/html\" mode=\"escaped\">&lt;b&gt;x&lt;/b&gt;</content></entry></feed>";
    const ReadFeed feed = readAfterIntake(document);
    EXPECT_EQ(feed.channel[ChannelDetails::Description], u"Since 2003"_s);
    ASSERT_EQ(feed.items.size(), 1);
    EXPECT_EQ(feed.items[0][ItemDetails::Link], u"http://o.example/p"_s);
    EXPECT_EQ(feed.items[0][ItemDetails::Description], u"<b>x</b>"_s);
    EXPECT_EQ(feed.items[0][ItemDetails::PubDate], u"Sun, 31 Jul 2005 14:29:29 +0200"_s);
}

TEST(FeedIntakeRssForms, OnlyTheFormsTheScannerMissesAreMended)
{
    const QByteArray head = "<rss><channel><title>c</title>";
    struct Case
    {
        const char *what;
        QByteArray items;
        QByteArray mended; // "" when the bytes must stay as they are
    };
    const Case cases[] = {
        {"item with attributes", "<item xml:base=\"http://a/\"><title>t</title></item>",
         "<item><title>t</title></item>"},
        {"item with a blank only", "<ITEM ><title>t</title></ITEM>",
         "<item><title>t</title></ITEM>"},
        {"closing tag with a line break", "<item><link>http://a/1</link\n></item>",
         "<item><link>http://a/1</link></item>"},
        {"dc:date without pubDate", "<item><dc:date>2024-03-04T05:06:07+01:00</dc:date></item>",
         "<item><dc:date>2024-03-04T05:06:07+01:00</dc:date><pubDate>Mon, 04 Mar 2024 05:06:07 "
         "+0100</pubDate></item>"},
        {"dc:date beside a pubDate",
         "<item><pubDate>x</pubDate><dc:date>2024-03-04</dc:date></item>", ""},
        {"content:encoded, no description",
         "<item><content:encoded><![CDATA[<p>x</p>]]></content:encoded></item>",
         "<item><content:encoded><![CDATA[<p>x</p>]]></content:encoded><description><![CDATA[<p>"
         "x</p>]]></description></item>"},
        {"content:encoded, empty description",
         "<item><description> <![CDATA[]]> </description><content:encoded>&lt;p&gt;y&lt;/p&gt;</"
         "content:encoded></item>",
         "<item><description>&lt;p&gt;y&lt;/p&gt;</description><content:encoded>&lt;p&gt;y&lt;/p&"
         "gt;</content:encoded></item>"},
        {"content:encoded beside a description",
         "<item><description>d</description><content:encoded>e</content:encoded></item>", ""},
        {"item tags inside CDATA and comments",
         "<item><description><![CDATA[<item id=\"1\"></x >]]></description><!-- <item a> "
         "--></item>",
         ""},
        {"items in the RDF form",
         "<item rdf:about=\"x\"><title>t</title></item><item id=\"2\"></item>", ""},
    };
    for (const Case &c : cases) {
        const QByteArray feed = head + c.items + "</channel></rss>";
        const QByteArray expected =
            c.mended.isEmpty() ? feed : head + c.mended + "</channel></rss>";
        EXPECT_EQ(takeInFeed(feed, QString()), expected) << c.what;
    }
}

TEST(FeedIntakeDates, W3cDatesInRfc822Form)
{
    const std::pair<QString, QString> cases[] = {
        {u"2003-12-13T18:30:02Z"_s, u"Sat, 13 Dec 2003 18:30:02 GMT"_s},
        {u"2003-12-13T18:30:02.25+01:00"_s, u"Sat, 13 Dec 2003 18:30:02 +0100"_s},
        {u"2003-12-13T18:30-05:00"_s, u"Sat, 13 Dec 2003 18:30:00 -0500"_s},
        {u" 2003-12-13 "_s, u"Sat, 13 Dec 2003 00:00:00 GMT"_s},
        {u"2003-02-30T00:00:00Z"_s, u"2003-02-30T00:00:00Z"_s},
        {u"13 Dec 2003"_s, u"13 Dec 2003"_s},
        {u"2003-12-13T25:00:00Z"_s, u"2003-12-13T25:00:00Z"_s},
    };
    for (const auto &[w3c, rfc822] : cases)
        EXPECT_EQ(rfc822Date(w3c), rfc822) << w3c.toStdString();
}

// The real-shaped feeds written for these tests: every item shows a title and a web link.
TEST(FeedIntakeRealShaped, EveryItemHasATitleAndALink)
{
    const QDir folder(QStringLiteral(BRINDLE_TEST_DATA) + u"/intake"_s);
    const QStringList names = folder.entryList({u"*.xml"_s}, QDir::Files);
    ASSERT_GE(names.size(), 10);
    for (const QString &name : names) {
        const ReadFeed feed = readAfterIntake(dataFile(u"intake/"_s + name));
        EXPECT_FALSE(feed.items.isEmpty()) << name.toStdString();
        EXPECT_FALSE(feed.channel[ChannelDetails::Title].isEmpty()) << name.toStdString();
        for (const ItemDetails &item : feed.items) {
            EXPECT_FALSE(item[ItemDetails::Title].isEmpty()) << name.toStdString();
            EXPECT_TRUE(item[ItemDetails::Link].startsWith(u"http"_s)) << name.toStdString();
            EXPECT_FALSE(item[ItemDetails::Title].contains(QChar(0xC3))) << name.toStdString();
        }
    }
}

} // namespace
