/*
 * Tests the text-level feed scanner. Get_Element reads single elements, Item_Start_Tag and
 * Has_Items judge whether a text holds items, and Feed_Header and Split_Items cut a text into a
 * header and item blocks. Read_Channel_Details and Read_Item_Details fill the channel and item
 * fields, and Decode_Feed_Text turns file text into decoded text. Most tests are tables checked in
 * a loop under SCOPED_TRACE, so a failure names its input. Fixture files come from the
 * BRINDLE_TEST_DATA folder. Raw byte input goes through bytes(), and the last tests feed huge,
 * NUL-laden, invalid and truncated texts.
 */
#include "feed/feed_scanner.h"

#include "core/file_helpers.h"
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brindle;
using namespace Qt::Literals::StringLiterals;

namespace {

QString fixture(const char *name)
{
    // BRINDLE_TEST_DATA is a compile-time path prefix, joined with the file name by a slash.
    return ReadTextFile(QStringLiteral(BRINDLE_TEST_DATA "/") + QString::fromUtf8(name));
}

// Raw file bytes as the file reader delivers them: one character per byte.
QString bytes(const char *raw, qsizetype size = -1)
{
    // A negative size measures up to the first NUL. Callers with NUL bytes inside pass the size to
    // keep them.
    return codepage::toText(QByteArray(raw, size < 0 ? qsizetype(qstrlen(raw)) : size));
}

// Copies the views into strings, so blocks can be compared with a QStringList in one EXPECT_EQ.
QStringList toStrings(const QList<QStringView> &views)
{
    QStringList out;
    for (const QStringView view : views)
        out.append(view.toString());
    return out;
}

// Whole pieces are appended until the size reaches totalSize, so the result can overshoot by up to
// one piece. With "<item>" (6 units) and 2 MiB (2097152), 349526 pieces give 2097156 units. The
// reserve covers that overshoot.
QString repeated(QStringView piece, qsizetype totalSize)
{
    QString text;
    text.reserve(totalSize + piece.size());
    while (text.size() < totalSize)
        text.append(piece);
    return text;
}

} // namespace

// Names are trimmed and compared without case, and values lose spaces at both ends but keep
// newlines and tabs. A value runs from the first exact start tag to the first end tag, so nested
// same-name tags give a cut-off value. Empty or blank content reads as a null string.
TEST(GetElement, FirstExactElementComparedWithoutCase)
{
    const struct
    {
        QString name;
        QString text;
        QString value;
    } cases[] = {
        {u"title"_s, u"<Title>News</TITLE>"_s, u"News"_s},
        {u"title"_s, u"<title> News </title>"_s, u"News"_s},
        {u"title"_s, u"<title>  \n News\t\n  </title>"_s, u"\n News\t\n"_s},
        {u" TITLE "_s, u"<title>News</title>"_s, u"News"_s},
        {u"title"_s, u"<TITLE>MiXeD Ελληνικά</TITLE>"_s, u"MiXeD Ελληνικά"_s},
        // Only "<name>" opens an element.
        {u"guid"_s, u"<guid isPermaLink=\"false\">abc</guid>"_s, QString()},
        {u"title"_s, u"<title type=\"html\">x</title>"_s, QString()},
        {u"enclosure"_s, u"<enclosure url=\"http://e.org/a.mp3\" />"_s, QString()},
        {u"date"_s, u"<dc:date>2024</dc:date>"_s, QString()},
        {u"title"_s, u"<title >x</title>"_s, QString()},
        // The first occurrence anywhere wins, nested in another parent or not.
        {u"category"_s, u"<category>A</category><category>B</category>"_s, u"A"_s},
        {u"title"_s, u"<source><title>Wire</title></source><title>Story</title>"_s, u"Wire"_s},
        {u"title"_s, u"<title><title>x</title></title>"_s, u"<title>x"_s},
        {u"skiphours"_s, u"<skipHours><hour>1</hour></skipHours>"_s, u"<hour>1</hour>"_s},
        {u"title"_s, u"<title></title>"_s, QString()},
        {u"title"_s, u"<title>   </title>"_s, QString()},
        {u"title"_s, u"<title>no end"_s, QString()},
        {u"title"_s, u"no start</title>"_s, QString()},
        // The first end tag comes before the first start tag: read as a missing element.
        {u"title"_s, u"</title><title>x</title>"_s, QString()},
        // U+0130 lower-cases to two units in a whole-string conversion; positions must still
        // index the original text.
        {u"title"_s, u"\u0130\u0130\u0130<title>News</title>"_s, u"News"_s},
        // Tag names are lower-cased in ASCII only: the Kelvin sign is no "k", U+0130 no "i".
        {u"link"_s, u"<lin\u212A>x</lin\u212A><link>y</link>"_s, u"y"_s},
        {u"title"_s, u"<t\u0130tle>x</t\u0130tle><TITLE>y</TITLE>"_s, u"y"_s},
        {u"title"_s, u"a"_s + QChar(0) + u"<title>x"_s + QChar(0) + u"y</title>"_s,
         u"x"_s + QChar(0) + u"y"_s},
        {u"title"_s, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Get_Element(c.name, c.text), c.value);
    }
}

TEST(GetElement, TagsAreFoundWhereverTheyStandAmongUnitsThatResembleThem)
{
    // '<' is U+003C; U+3C00 and U+013C share a byte with it, and the search looks at several
    // units at a time, so each offset of the tag counts.
    const QString lookalikes = u"\u3C00\u013C>x"_s;
    // Twelve offsets cover every alignment of the tag against the blocks of units compared at
    // once.
    for (int offset = 0; offset < 12; ++offset) {
        QString text;
        for (int i = 0; i < offset; ++i)
            text += lookalikes.at(i % lookalikes.size());
        text += u"<title>v"_s + lookalikes + u"</title>"_s;
        SCOPED_TRACE(offset);
        EXPECT_EQ(Get_Element(u"title"_s, text), u"v"_s + lookalikes);
        // Read_Item_Details must find the same title as Get_Element at each offset.
        EXPECT_EQ(Read_Item_Details(text)[ItemDetails::Title], u"v"_s + lookalikes);
    }
}

// The start tag is "<item rdf" whenever that text appears anywhere in any case, even inside a
// comment, and "<item>" otherwise. Has_Items needs both the chosen start tag and "</item>" but not
// their order. The comment case counts as having items even though Split_Items finds no block in
// it.
TEST(ItemStartTag, RdfFormWhenPresentAnywhereAndBothTagsNeeded)
{
    const struct
    {
        QString text;
        QString tag;
        bool hasItems;
    } cases[] = {
        {u"<item><title>a</title></item>"_s, u"<item>"_s, true},
        {u"<item rdf:about=\"x\">a</item>"_s, u"<item rdf"_s, true},
        {u"<ITEM RDF:about=\"x\">a</ITEM>"_s, u"<item rdf"_s, true},
        {u"<item>a</item><!-- <item rdf -->"_s, u"<item rdf"_s, true},
        {u"<item id=\"1\">a</item>"_s, u"<item>"_s, false},
        {u"<item >a</item>"_s, u"<item>"_s, false},
        {u"<item>a"_s, u"<item>"_s, false},
        {u"a</item>"_s, u"<item>"_s, false},
        {QString(), u"<item>"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Item_Start_Tag(c.text), c.tag);
        EXPECT_EQ(Has_Items(c.text), c.hasItems);
    }
}

// The header is the text before the first start tag. Each block runs from the end of the previous
// block, or from the first start tag, through the next "</item>". Text after the last end tag,
// including an unfinished item, belongs to no block.
TEST(SplitItems, BlocksRunFromThePreviousEndThroughTheNextEndTag)
{
    const struct
    {
        QString text;
        QString header;
        QStringList blocks;
    } cases[] = {
        {u"<rss><item>a</item>\n <item>b</item> tail"_s,
         u"<rss>"_s,
         {u"<item>a</item>"_s, u"\n <item>b</item>"_s}},
        {u"<ITEM>a</Item><item>b</ITEM>"_s, QString(), {u"<ITEM>a</Item>"_s, u"<item>b</ITEM>"_s}},
        {u"<item>a</item><ad>x</ad><item>b</item>"_s,
         QString(),
         {u"<item>a</item>"_s, u"<ad>x</ad><item>b</item>"_s}},
        // A missing end tag merges an item with the next one.
        {u"<item>a<item>b</item><item>c</item>"_s,
         QString(),
         {u"<item>a<item>b</item>"_s, u"<item>c</item>"_s}},
        {u"h<item>a</item><item>b"_s, u"h"_s, {u"<item>a</item>"_s}},
        {u"</item>h<item>a</item>"_s, u"</item>h"_s, {u"<item>a</item>"_s}},
        {u"<item>a</item></item>"_s, QString(), {u"<item>a</item>"_s}},
        // A stray end tag between items is a block of its own.
        {u"<item>a</item></item><item>b</item>"_s,
         QString(),
         {u"<item>a</item>"_s, u"</item>"_s, u"<item>b</item>"_s}},
        {u"<item><item></item></item>"_s, QString(), {u"<item><item></item>"_s}},
        // Once "<item rdf" is the start tag, a plain item after the first one is just text up
        // to its end tag...
        {u"c<item rdf:about=\"1\">a</item><item>p</item><item rdf:about=\"2\">b</item>"_s,
         u"c"_s,
         {u"<item rdf:about=\"1\">a</item>"_s, u"<item>p</item>"_s,
          u"<item rdf:about=\"2\">b</item>"_s}},
        // ...and plain items before it are header.
        {u"<item>a</item><!-- <item rdf -->"_s, u"<item>a</item><!-- "_s, {}},
        {u"<channel><title>x</title></channel>"_s, u"<channel><title>x</title></channel>"_s, {}},
        {u"<item>"_s, QString(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Feed_Header(c.text).toString(), c.header);
        EXPECT_EQ(toStrings(Split_Items(c.text)), c.blocks);
    }
}

// The first complete image block supplies the image fields. Every exact copy of its text is
// removed from the header before the channel fields are read, so the image's title cannot become
// the channel's.
TEST(ReadChannelDetails, ImageBlockIsReadApartFromTheChannel)
{
    const struct
    {
        QString header;
        QString title;
        QString imageTitle;
        QString imageUrl;
    } cases[] = {
        {u"<image><title>Logo</title><url>u</url></image><title>Chan</title>"_s, u"Chan"_s,
         u"Logo"_s, u"u"_s},
        {u"<IMAGE><Title>Logo</Title></Image><TITLE>Chan</TITLE>"_s, u"Chan"_s, u"Logo"_s,
         QString()},
        {u"<title>Chan</title>"_s, u"Chan"_s, QString(), QString()},
        // Every copy of the block's text goes, not only the first...
        {u"<image><title>Logo</title></image><image><title>Logo</title></image><title>C</title>"_s,
         u"C"_s, u"Logo"_s, QString()},
        // ...but a second image of other text is header like any other.
        {u"<image><title>A</title></image><image><title>B</title></image><title>C</title>"_s,
         u"B"_s, u"A"_s, QString()},
        // Without a complete block there is no image and the header stays whole.
        {u"<image><title>Logo</title><url>u</url><title>Chan</title>"_s, u"Logo"_s, QString(),
         QString()},
        {u"</image><image><title>Logo</title><url>u</url><title>Chan</title>"_s, u"Logo"_s,
         QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        const ChannelDetails details = Read_Channel_Details(c.header);
        EXPECT_EQ(details[ChannelDetails::Title], c.title);
        EXPECT_EQ(details[ChannelDetails::ImageTitle], c.imageTitle);
        EXPECT_EQ(details[ChannelDetails::ImageURL], c.imageUrl);
    }
}

TEST(FeedScanner, FixturesGiveTheirChannelTitleAndItemTitles)
{
    const struct
    {
        const char *file;
        bool hasItems;
        QString channelTitle;
        QStringList itemTitles;
    } cases[] = {
        {"rss2_channel_and_items.xml",
         true,
         u"Example News"_s,
         {u"First story"_s, u"Tom & Jerry"_s, u"\nThird story\n"_s}},
        {"rdf_items.xml", true, u"RDF Example"_s, {u"Item A"_s, u"Item B"_s}},
        {"atom_no_items.xml", false, u"Atom Example"_s, {}},
        {"item_without_end_tag.xml", true, u"Unfinished"_s, {u"One"_s, u"Two"_s}},
        {"utf8_greek_japanese.xml", true, u"Ελληνικά νέα"_s, {u"Καλημέρα κόσμε"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // ASSERT_FALSE stops the case early when the fixture is missing or unreadable, rather than
        // comparing empty results.
        const QString text = Decode_Feed_Text(fixture(c.file));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(Has_Items(text), c.hasItems);
        EXPECT_EQ(Read_Channel_Details(Feed_Header(text).toString())[ChannelDetails::Title],
                  c.channelTitle);
        QStringList titles;
        for (const QStringView block : Split_Items(text))
            titles.append(Read_Item_Details(block)[ItemDetails::Title]);
        EXPECT_EQ(titles, c.itemTitles);
    }
}

TEST(FeedScanner, ReadsEveryFieldOfAnRss2Feed)
{
    const QString text = Decode_Feed_Text(fixture("rss2_channel_and_items.xml"));
    const ChannelDetails channel = Read_Channel_Details(Feed_Header(text).toString());
    // Values are in ChannelDetails index order. The first 18 come from the channel text, and the
    // last six come from its image block. Nested elements such as the hour list are kept as raw
    // inner markup.
    const QString expectedChannel[ChannelDetails::fieldCount] = {
        u"Example News"_s,
        u"http://news.example.org/"_s,
        u"News & notes from the example desk"_s,
        u"en-gb"_s,
        u"Copyright 2024 Example"_s,
        u"editor@example.org"_s,
        u"web@example.org"_s,
        u"Mon, 01 Jan 2024 08:00:00 GMT"_s,
        u"Mon, 01 Jan 2024 09:00:00 GMT"_s,
        u"General"_s,
        u"Hand written"_s,
        u"http://news.example.org/docs"_s,
        u"rpc.example.org"_s,
        u"60"_s,
        u"PG"_s,
        u"<title>Search</title><name>q</name>"_s,
        u"<hour>1</hour><hour>2</hour>"_s,
        u"<day>Sunday</day>"_s,
        u"http://news.example.org/logo.png"_s,
        u"Logo of Example News"_s,
        u"http://news.example.org/"_s,
        u"88"_s,
        u"31"_s,
        u"The logo"_s,
    };
    for (int i = 0; i < ChannelDetails::fieldCount; ++i) {
        SCOPED_TRACE(ChannelDetails::fieldName(i).toStdString());
        EXPECT_EQ(channel[i], expectedChannel[i]);
    }

    const QList<QStringView> blocks = Split_Items(text);
    ASSERT_EQ(blocks.size(), 3);
    // The block ends at its end tag, so the channel's closing tags after the last item are left
    // out.
    EXPECT_TRUE(blocks.last().endsWith(u"</item>"));
    const ItemDetails first = Read_Item_Details(blocks[0]);
    // Item values in ItemDetails index order, checked one by one so a failure names the field.
    const QString expectedFirst[ItemDetails::fieldCount] = {
        u"First story"_s,
        u"http://news.example.org/1"_s,
        u"<p>Caf\u00e9 \"opening\"</p>"_s,
        u"reporter@example.org"_s,
        u"Local"_s,
        u"http://news.example.org/1#comments"_s,
        u"http://news.example.org/1.mp3"_s,
        u"story-1"_s,
        u"Mon, 01 Jan 2024 07:00:00 GMT"_s,
        u"Wire"_s,
        u"http://news.example.org/1.jpg"_s,
        u"http://news.example.org/"_s,
        u"2024-01-01"_s,
    };
    for (int i = 0; i < ItemDetails::fieldCount; ++i) {
        SCOPED_TRACE(ItemDetails::valueName(i).toStdString());
        EXPECT_EQ(first[i], expectedFirst[i]);
    }

    // Attributes hide guid and enclosure; the first of two categories counts.
    const ItemDetails second = Read_Item_Details(blocks[1]);
    EXPECT_EQ(second[ItemDetails::GUID], QString());
    EXPECT_EQ(second[ItemDetails::Enclosure], QString());
    EXPECT_EQ(second[ItemDetails::Category], u"Cartoons"_s);
    EXPECT_EQ(second[ItemDetails::Description], u"<b>bold</b> and\ttab"_s);
    // A missing element gives a null string, not an error.
    EXPECT_EQ(Read_Item_Details(blocks[2])[ItemDetails::PubDate], QString());
}

// "&amp;amp;" ends as a single "&", so text produced by decoding an entity is decoded again. The
// single-quoted declaration is not taken as UTF-8, so its bytes stay one character each (U+00CE,
// U+00B1). The lower-case, double-quoted declaration in the NUL test is decoded, so quoting
// decides here, not case.
TEST(DecodeFeedText, Utf8WhenDeclaredThenEntities)
{
    const struct
    {
        QString fileText;
        QString decoded;
    } cases[] = {
        {bytes("<?xml encoding=\"UTF-8\"?><t>\xCE\xB1 &amp;amp; &#233;</t>"),
         u"<?xml encoding=\"UTF-8\"?><t>\u03B1 & \u00E9</t>"_s},
        {bytes("<?xml encoding='utf-8'?><t>\xCE\xB1 &lt;</t>"),
         u"<?xml encoding='utf-8'?><t>\u00CE\u00B1 <</t>"_s},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileText.toStdString());
        EXPECT_EQ(Decode_Feed_Text(c.fileText), c.decoded);
    }
}

TEST(FeedScannerBadInput, LargeTextsWithoutMatchingTags)
{
    // About two million units per text. Each case holds only unmatched or broken tags, apart from
    // one closing end tag.
    const qsizetype twoMegabytes = 2 * 1024 * 1024;
    const struct
    {
        const char *label;
        QString text;
        qsizetype blocks;
    } cases[] = {
        {"item start tags only", repeated(u"<item>", twoMegabytes), 0},
        {"rdf start tags only", repeated(u"<item rdf:about=\"x\">", twoMegabytes), 0},
        {"end tags only", repeated(u"</item>", twoMegabytes), 0},
        {"one end tag at the very end", repeated(u"<item>", twoMegabytes) + u"</item>"_s, 1},
        {"unfinished tags", repeated(u"<item<titl<", twoMegabytes), 0},
        {"opening brackets", repeated(u"<", twoMegabytes), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Split_Items(c.text).size(), c.blocks);
        // Has_Items must agree with Split_Items: true exactly where at least one block is found.
        EXPECT_EQ(Has_Items(c.text), c.blocks > 0);
        EXPECT_EQ(Get_Element(u"title"_s, c.text), QString());
        const ItemDetails details = Read_Item_Details(c.text);
        for (int i = 0; i < ItemDetails::fieldCount; ++i)
            EXPECT_EQ(details[i], QString()) << ItemDetails::valueName(i).toStdString();
        // The header of a text without items is the whole text, so the channel reader scans all of
        // it too and must still find nothing.
        const ChannelDetails channel = Read_Channel_Details(Feed_Header(c.text).toString());
        for (int i = 0; i < ChannelDetails::fieldCount; ++i)
            EXPECT_EQ(channel[i], QString()) << ChannelDetails::fieldName(i).toStdString();
    }
}

TEST(FeedScannerBadInput, HundredThousandItems)
{
    const int count = 100000;
    QString text = u"<rss><channel><title>Many</title>"_s;
    // Each item is followed by a newline, which becomes the start of the next block, as the
    // last-block check shows.
    for (int i = 0; i < count; ++i)
        text += u"<item><title>"_s + QString::number(i) + u"</title></item>\n"_s;
    text += u"</channel></rss>"_s;

    const QList<QStringView> blocks = Split_Items(text);
    ASSERT_EQ(blocks.size(), count);
    EXPECT_EQ(blocks.first(), u"<item><title>0</title></item>");
    EXPECT_EQ(blocks.last(), u"\n<item><title>99999</title></item>");
    // A block in the middle must read its own title, so its boundaries are right deep into the
    // list.
    EXPECT_EQ(Read_Item_Details(blocks[54321])[ItemDetails::Title], u"54321"_s);
    EXPECT_EQ(Read_Channel_Details(Feed_Header(text).toString())[ChannelDetails::Title], u"Many"_s);
}

TEST(FeedScannerBadInput, NulBytesInvalidUtf8AndTruncation)
{
    // NUL characters are text like any other.
    const char raw[] = "<channel>\0<title>A\0B</title>\0<item>\0<title>x</title></item>";
    // sizeof minus one drops only the literal's terminating NUL and keeps the inner ones.
    const QString withNul = bytes(raw, sizeof(raw) - 1);
    EXPECT_EQ(Read_Channel_Details(Feed_Header(withNul).toString())[ChannelDetails::Title],
              u"A"_s + QChar(0) + u"B"_s);
    ASSERT_EQ(Split_Items(withNul).size(), 1);
    EXPECT_EQ(Read_Item_Details(Split_Items(withNul).first())[ItemDetails::Title], u"x"_s);

    // Invalid UTF-8 becomes replacement characters and the elements after it are still found.
    const QString invalid = Decode_Feed_Text(
        bytes("<?xml encoding=\"utf-8\"?><item><title>\xFF\xC3(</title><link>l</link></item>"));
    ASSERT_EQ(Split_Items(invalid).size(), 1);
    const ItemDetails item = Read_Item_Details(Split_Items(invalid).first());
    EXPECT_TRUE(item[ItemDetails::Title].contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_TRUE(item[ItemDetails::Title].endsWith(u'('));
    EXPECT_EQ(item[ItemDetails::Link], u"l"_s);

    // A file cut off inside a tag keeps its complete items only.
    const QString truncated = u"<title>T</title><item><title>a</title></item><item><title>b</ti"_s;
    ASSERT_EQ(Split_Items(truncated).size(), 1);
    // The first header title is 16 units and the first item 29, so the slice starts at the second
    // "<item>". Its title lacks an end tag and reads as empty.
    EXPECT_EQ(Get_Element(u"title"_s, QStringView(truncated).sliced(45)), QString());
    // "</ite" is no end tag, so this text counts as having no items.
    EXPECT_FALSE(Has_Items(u"<item><title>a</title></ite"_s));
}
