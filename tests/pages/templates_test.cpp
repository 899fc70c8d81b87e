/*
 * Tests how page templates are filled, escaped, chosen and written to disk. FILL_Channel_Template
 * and FILL_Item_Template replace bracketed placeholders one at a time, in a fixed order. Text
 * placed earlier can therefore still be matched by a later placeholder, but never by an earlier
 * one. Values that land inside a tag are escaped so they stay within their attribute, while values
 * in text are inserted as they are. writePageFile is checked to encode to a single-byte code page
 * with numeric references, to append CRLF, and to replace a link rather than write through it.
 * choosePageTemplate is checked to prefer a subscription's own file over the built-in default.
 */
#include "pages/templates.h"

#include "core/file_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing page compares unequal
// instead of failing inside the helper.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT failure here returns only from this helper; the calling test carries on unless it
// checks for fatal failures.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Listed in ChannelDetails field order, so element i is expected to take values.channel[i] in the
// test below.
const QStringList kChannelPlaceholders = {
    u"[CHANNEL_TITLE]"_s,       u"[CHANNEL_LINK]"_s,         u"[CHANNEL_DESCRIPTION]"_s,
    u"[CHANNEL_LANGUAGE]"_s,    u"[CHANNEL_COPYRIGHT]"_s,    u"[CHANNEL_MANAGINGEDITOR]"_s,
    u"[CHANNEL_WEBSMASTER]"_s,  u"[CHANNEL_PUBDATE]"_s,      u"[CHANNEL_LASTBUILDDATE]"_s,
    u"[CHANNEL_CATEGORY]"_s,    u"[CHANNEL_GENERATOR]"_s,    u"[CHANNEL_DOCS]"_s,
    u"[CHANNEL_CLOUD]"_s,       u"[CHANNEL_TTL]"_s,          u"[CHANNEL_RATING]"_s,
    u"[CHANNEL_TEXTINPUT]"_s,   u"[CHANNEL_SKIPHOURS]"_s,    u"[CHANNEL_SKIPDAYS]"_s,
    u"[CHANNEL_IMAGE_URL]"_s,   u"[CHANNEL_IMAGE_TITLE]"_s,  u"[CHANNEL_IMAGE_LINK]"_s,
    u"[CHANNEL_IMAGE_WIDTH]"_s, u"[CHANNEL_IMAGE_HEIGHT]"_s, u"[CHANNEL_IMAGE_DESCRIPTION]"_s};

} // namespace

// Sets field n to "v<n>", so a placeholder that takes the wrong field shows up as a wrong number.
// siteId is filled but has no placeholder, so it must not appear in the page.
TEST(Templates, EveryChannelPlaceholderTakesItsOwnField)
{
    ChannelPageValues values;
    QStringList expected;
    for (int field = 0; field < ChannelDetails::fieldCount; ++field) {
        values.channel[field] = u"v%1"_s.arg(field);
        expected << values.channel[field];
    }
    values.siteId = u"S1X"_s;
    values.details = u"<table>"_s;
    expected << values.details;

    const QString page =
        FILL_Channel_Template(kChannelPlaceholders.join(u'|') + u"|[CHANNEL_DETAILS]"_s, values);
    EXPECT_EQ(page, expected.join(u'|'));
}

TEST(Templates, ChannelPlaceholdersAreReplacedInTableOrder)
{
    ChannelPageValues values;
    values.channel[ChannelDetails::Title] = u"T [CHANNEL_LINK]"_s;         // later: replaced
    values.channel[ChannelDetails::Link] = u"http://l/ [CHANNEL_TITLE]"_s; // earlier: stays
    values.details = u"D [CHANNEL_TITLE]"_s;                               // last: never searched

    const QString page = FILL_Channel_Template(
        u"[CHANNEL_TITLE]|[CHANNEL_DETAILS]|[channel_title]|[TITLE]|[CHANNEL_COPYRIGHT]|"
        "[CHANNEL_TITLE]"_s,
        values);
    EXPECT_EQ(page, u"T http://l/ [CHANNEL_TITLE]|D [CHANNEL_TITLE]|[channel_title]|[TITLE]||"
                    "T http://l/ [CHANNEL_TITLE]"_s);
}

// The expected output shows the field indices: [HOMEPAGE] takes v11, [RELEASEDATE] takes v12, and
// [THUMB] takes v10 wrapped in an img tag. [GUID]'s "v7" is not an http address, so it stays plain
// text.
TEST(Templates, EveryItemPlaceholderTakesItsOwnField)
{
    ItemDetails item;
    for (int field = 0; field < ItemDetails::fieldCount; ++field)
        item[field] = u"v%1"_s.arg(field);

    const QString page = FILL_Item_Template(
        u"[TITLE]|[LINK]|[DESCRIPTION]|[AUTHOR]|[CATEGORY]|[COMMENTS]|[ENCLOSURE]|[GUID]|"
        "[PUBDATE]|[SOURCE]|[HOMEPAGE]|[RELEASEDATE]|[THUMB]"_s,
        item);
    EXPECT_EQ(page, u"v0|v1|v2|v3|v4|v5|v6|v7|v8|v9|v11|v12|<img src=\"v10\">"_s);
}

// "T [THUMB]" turning into an image shows [THUMB] is handled after [TITLE]. "D [TITLE]" staying
// shows [TITLE] came before [DESCRIPTION]. Matching is case-sensitive, channel placeholders are
// ignored, and an empty author leaves nothing.
TEST(Templates, ItemPlaceholdersInOrderCaseAndSetsKeptApart)
{
    ItemDetails item;
    item[ItemDetails::Title] = u"T [THUMB]"_s;       // replaced when [THUMB] comes
    item[ItemDetails::Description] = u"D [TITLE]"_s; // [TITLE] has had its turn
    item[ItemDetails::Thumb] = u"t.png"_s;

    const QString page = FILL_Item_Template(
        u"[TITLE]|[DESCRIPTION]|[title]|[Guid]|[CHANNEL_TITLE]|[AUTHOR]|[CHANNEL_DETAILS]"_s, item);
    EXPECT_EQ(page, u"T <img src=\"t.png\">|D [TITLE]|[title]|[Guid]|[CHANNEL_TITLE]||"
                    "[CHANNEL_DETAILS]"_s);
}

TEST(Templates, OnlyAnHttpGuidBecomesAnAnchor)
{
    const struct
    {
        QString guid;
        QString expected;
    } cases[] = {
        {u"http://example.org/1"_s, u"<a href=\"http://example.org/1\">http://example.org/1</a>"_s},
        {u"HTTP://Example.org/2"_s, u"<a href=\"HTTP://Example.org/2\">HTTP://Example.org/2</a>"_s},
        {u"https://example.org/3"_s, u"https://example.org/3"_s},
        {u"urn:uuid:1234"_s, u"urn:uuid:1234"_s},
        {u"1234"_s, u"1234"_s},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.guid.toStdString());
        ItemDetails item;
        item[ItemDetails::GUID] = c.guid;
        EXPECT_EQ(FILL_Item_Template(u"<[GUID]>"_s, item), u'<' + c.expected + u'>');
    }
}

// Inside a tag, the double quote, single quote, < and > are replaced by entities and a space by
// &#32;. & is kept, so existing entities are not doubled. The same value written as tag text, such
// as the anchor label, is inserted raw.
TEST(Templates, ValuesInsideATagCannotLeaveTheirAttribute)
{
    ItemDetails item;
    item[ItemDetails::GUID] = u"http://x/\" onmouseover=\"alert(1)"_s;
    item[ItemDetails::Thumb] = u"t.png\" style=\"position:fixed"_s;
    item[ItemDetails::Link] = u"http://x/?a=1&amp;b=2 onclick=go"_s;
    item[ItemDetails::Title] = u"<b>It's</b> \"new\""_s;
    item[ItemDetails::Description] = u"<p class=\"d\">Body</p>"_s;
    const struct
    {
        QString templateText;
        QString expected;
    } cases[] = {
        // The anchor and picture made from the GUID and the thumbnail.
        {u"[GUID]"_s, u"<a href=\"http://x/&quot;&#32;onmouseover=&quot;alert(1)\">"
                      "http://x/\" onmouseover=\"alert(1)</a>"_s},
        {u"[THUMB]"_s, u"<img src=\"t.png&quot;&#32;style=&quot;position:fixed\">"_s},
        // A template's own attributes: double, single and no quotes; '&' stays as it is.
        {u"<a href=\"[LINK]\" title='[TITLE]'>[TITLE]</a>"_s,
         u"<a href=\"http://x/?a=1&amp;b=2&#32;onclick=go\" "
         "title='&lt;b&gt;It&#39;s&lt;/b&gt;&#32;&quot;new&quot;'><b>It's</b> \"new\"</a>"_s},
        {u"<a href=[LINK]>x</a>"_s, u"<a href=http://x/?a=1&amp;b=2&#32;onclick=go>x</a>"_s},
        // A placeholder inside the markup of a value placed earlier is inside a tag too.
        {u"[DESCRIPTION]"_s, u"<p class=\"d\">Body</p>"_s},
        {u"<div title=\"a>b\" id=\"[LINK]\">[LINK]</div>"_s,
         u"<div title=\"a>b\" id=\"http://x/?a=1&amp;b=2&#32;onclick=go\">"
         "http://x/?a=1&amp;b=2 onclick=go</div>"_s},
    };
    // In the last case, the > inside the quoted title does not end the tag, so [LINK] in id is
    // still escaped while the second [LINK] in text is not.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templateText.toStdString());
        EXPECT_EQ(FILL_Item_Template(c.templateText, item), c.expected);
    }

    // Channel filling escapes the same way: the image URL cannot close its tag to add a script,
    // while the title in text keeps its markup.
    ChannelPageValues channel;
    channel.channel[ChannelDetails::ImageURL] = u"i.png\"><script>x()</script>"_s;
    channel.channel[ChannelDetails::Title] = u"<i>T</i>"_s;
    EXPECT_EQ(FILL_Channel_Template(u"<img src=\"[CHANNEL_IMAGE_URL]\">[CHANNEL_TITLE]"_s, channel),
              u"<img src=\"i.png&quot;&gt;&lt;script&gt;x()&lt;/script&gt;\"><i>T</i>"_s);
}

// In the default item template, [THUMB] is followed by "<br><Br>". With no thumbnail the image
// goes but those breaks stay, giving four breaks between body and author.
TEST(Templates, EmptyThumbnailLeavesNoImageButKeepsTheLineBreaks)
{
    ItemDetails item;
    item[ItemDetails::Description] = u"Body"_s;
    item[ItemDetails::Author] = u"Ann"_s;
    const QString page = FILL_Item_Template(DEFAULT_Item_Template(), item);
    EXPECT_FALSE(page.contains(u"<img"_s, Qt::CaseInsensitive));
    EXPECT_FALSE(page.contains(u"[THUMB]"_s));
    EXPECT_TRUE(
        page.contains(u"<BODY class=\"style1\">Body<br><br><br><Br>Ann<br></BODY></HTML>"_s));
}

// Both defaults share one head and are joined with no separator, so they contain no line breaks.
TEST(Templates, DefaultTemplatesAreTheFixedPieces)
{
    const QStringList head = {u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"_s,
                              u"<HTML>"_s,
                              u"<HEAD>"_s,
                              u"<style type=\"text/css\">"_s,
                              u"<!--"_s,
                              u"body {"_s,
                              u"}"_s,
                              u".style1 {"_s,
                              u"   font-size: 12px;"_s,
                              u"   font-family: Verdana, Arial, Helvetica, sans-serif;"_s,
                              u"}"_s,
                              u"-->"_s,
                              u"</style>"_s,
                              u"</HEAD>"_s,
                              u"<BODY class=\"style1\">"_s};
    EXPECT_EQ(DEFAULT_Subscription_Template(),
              (head + QStringList{u"[CHANNEL_DETAILS]<br>"_s, u"</BODY>"_s, u"</HTML>"_s})
                  .join(QString()));
    EXPECT_EQ(DEFAULT_Item_Template(),
              (head + QStringList{u"[DESCRIPTION]<br><br>"_s, u"[THUMB]<br><Br>"_s,
                                  u"[AUTHOR]<br>"_s, u"[GUID]"_s, u"</BODY>"_s, u"</HTML>"_s})
                  .join(QString()));
}

// The script must be a single element with no CR or LF, so it can be inserted into a page as one
// piece.
TEST(Templates, NoRightClickScriptIsOneElementOnOneLine)
{
    const QString script = NO_Right_Click_Script();
    EXPECT_TRUE(script.startsWith(u"<script language=\"JavaScript\" type=\"text/JavaScript\">"_s));
    EXPECT_TRUE(script.endsWith(u"</script>"_s));
    EXPECT_EQ(script.count(u"<script"_s, Qt::CaseInsensitive), 1);
    EXPECT_EQ(script.count(u"</script>"_s, Qt::CaseInsensitive), 1);
    EXPECT_FALSE(script.contains(u'\n') || script.contains(u'\r'));
    EXPECT_TRUE(script.contains(u"oncontextmenu"_s));
}

// Bytes above 0x7F read by ReadTextFile must be written back unchanged. The returned count is the
// file size: the template bytes plus 2 for the CRLF that writePageFile appends.
TEST(Templates, PageWithoutPlaceholdersIsWrittenUnchangedWithFinalLineBreak)
{
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(u"item_main.htm"_s);
    // Bytes of the code page above 0x7F must come back as they were.
    const QByteArray bytes = "<html>caf\xE9 \x80 5 \x93quoted\x94</html>";
    writeBytes(templatePath, bytes);

    const QString page = FILL_Item_Template(ReadTextFile(templatePath), ItemDetails());
    const QString pagePath = dir.filePath(u"rss_main.htm"_s);
    EXPECT_EQ(writePageFile(pagePath, page), bytes.size() + 2);
    EXPECT_EQ(fileBytes(pagePath), bytes + "\r\n");
}

// A character the code page lacks becomes a decimal reference to its code point, for example
// U+03A9 as &#937;. A surrogate pair becomes one reference, such as &#128512; for U+1F600, and a
// lone surrogate becomes &#65533;. A reference already in the text is kept as it is. Each write to
// the same path is expected to hold only that case's bytes.
TEST(Templates, CharactersOutsideTheCodePageBecomeReferences)
{
    const struct
    {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {u"Ωμέγα"_s, "&#937;&#956;&#941;&#947;&#945;"},
        {u"日本語のニュース"_s, "&#26085;&#26412;&#35486;&#12398;&#12491;&#12517;&#12540;&#12473;"},
        {u"caf\u00e9 \u20ac \u201cq\u201d"_s, "caf\xE9 \x80 \x93q\x94"},
        {u"smile \U0001F600!"_s, "smile &#128512;!"},
        {QString(QChar(0xD800)) + u"x"_s + QChar(0xDC00), "&#65533;x&#65533;"},
        {u"&#937; stays"_s, "&#937; stays"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rss_main.htm"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        writePageFile(path, c.text);
        EXPECT_EQ(fileBytes(path), c.bytes + "\r\n");
    }
}

// The page path is a link to a file outside custom. Writing must replace the link with a regular
// file and leave the target's "keep" untouched.
TEST(Templates, PageReplacesALinkInItsPlaceInsteadOfWritingThrough)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"custom"_s));
    const QString outside = dir.filePath(u"outside.txt"_s);
    writeBytes(outside, "keep");
    const QString page = dir.filePath(u"custom/rss_main.htm"_s);
    ASSERT_TRUE(QFile::link(outside, page));

    writePageFile(page, u"<p>page</p>"_s);
    EXPECT_EQ(fileBytes(outside), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(page).isSymLink());
    EXPECT_EQ(fileBytes(page), QByteArray("<p>page</p>\r\n"));
}

// S1X has its own item template, so it is used and the page goes in that subfolder. S1X has no
// subscription template, so the default is used with the custom folder. S2X's item_main.htm is a
// link leading out of its folder, so the default item template is used instead.
TEST(Templates, OwnTemplateIsUsedPerKindAndPageGoesBesideIt)
{
    QTemporaryDir home;
    const QString custom = home.path() + u"/custom/"_s;
    ASSERT_TRUE(QDir().mkpath(custom + u"S1X"_s));
    ASSERT_TRUE(QDir().mkpath(custom + u"S2X"_s));
    writeBytes(custom + u"S1X/item_main.htm"_s, "own [TITLE]");
    // A link named like a template, pointing out of the folder, is no template of its own.
    writeBytes(home.path() + u"/elsewhere.htm"_s, "not ours");
    ASSERT_TRUE(QFile::link(home.path() + u"/elsewhere.htm"_s, custom + u"S2X/item_main.htm"_s));

    const PageTemplate item = choosePageTemplate(custom, u"S1X"_s, TemplateKind::Item);
    EXPECT_TRUE(item.own);
    EXPECT_EQ(item.text, u"own [TITLE]"_s);
    EXPECT_EQ(item.folder, custom + u"S1X/"_s);

    const PageTemplate subscription =
        choosePageTemplate(custom, u"S1X"_s, TemplateKind::Subscription);
    EXPECT_FALSE(subscription.own);
    EXPECT_EQ(subscription.text, DEFAULT_Subscription_Template());
    EXPECT_EQ(subscription.folder, custom);

    const PageTemplate linked = choosePageTemplate(custom, u"S2X"_s, TemplateKind::Item);
    EXPECT_FALSE(linked.own);
    EXPECT_EQ(linked.text, DEFAULT_Item_Template());
    EXPECT_EQ(linked.folder, custom);
}
