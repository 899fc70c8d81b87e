// Reading all fields of an item or a channel in one pass against reading each element on its
// own with Get_Element.
#include "core/file_helpers.h"
#include "feed/feed_scanner.h"
#include "feed/reference_decoding.h"

#include <gtest/gtest.h>

#include <random>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

ItemDetails itemOneByOne(QStringView block)
{
    ItemDetails details;
    for (int i = 0; i < ItemDetails::fieldCount; ++i)
        details[i] = Get_Element(ItemDetails::elementName(i), block);
    return details;
}

// The channel's elements from the header without its first image block (every copy of that
// block taken out), the image's from the block. Only for headers whose lower case is as long.
ChannelDetails channelOneByOne(const QString &header)
{
    const QString lower = header.toLower();
    const qsizetype imageStart = lower.indexOf(u"<image>"_s);
    const qsizetype imageEnd = imageStart < 0 ? -1 : lower.indexOf(u"</image>"_s);
    const bool hasImage = imageStart >= 0 && imageEnd >= imageStart + 7;
    const QString imageBlock =
        hasImage ? header.mid(imageStart, imageEnd + 8 - imageStart) : QString();
    QString channelText = header;
    if (hasImage)
        channelText.replace(imageBlock, QString());
    ChannelDetails details;
    for (int i = 0; i < 18; ++i)
        details[i] = Get_Element(ChannelDetails::fieldName(i), channelText);
    for (int i = 18; hasImage && i < ChannelDetails::fieldCount; ++i)
        details[i] = Get_Element(ChannelDetails::fieldName(i).mid(5), imageBlock); // "Image..."
    return details;
}

} // namespace

TEST(ReadDetailsReference, GeneratedTagSoup)
{
    // Tags of the fields in any case, unclosed, closed before they open, repeated, nested,
    // broken and with the letters that lower-case to ASCII from elsewhere (U+0130, U+212A).
    const QStringList pieces = {
        u"<title>"_s,
        u"</title>"_s,
        u"<TITLE>"_s,
        u"</Title>"_s,
        u"<link>"_s,
        u"</link>"_s,
        u"<guid>"_s,
        u"</guid>"_s,
        u"<pubDate>"_s,
        u"</pubdate>"_s,
        u"<image>"_s,
        u"</image>"_s,
        u"<url>"_s,
        u"</url>"_s,
        u"<description>"_s,
        u"</description>"_s,
        u"<ttl>"_s,
        u"</ttl>"_s,
        u"<title x>"_s,
        u"<"_s,
        u">"_s,
        u"/"_s,
        u" "_s,
        u"a b"_s,
        u"t\u0130tle"_s,
        u"<lin\u212A>"_s,
        u"<<title>"_s,
        u"</ title>"_s,
        u"<textinput>"_s,
    };
    std::mt19937 random(3);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = int(random() % 16);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % unsigned(pieces.size()))];
        ASSERT_EQ(Read_Item_Details(text).fields, itemOneByOne(text).fields) << text.toStdString();
        if (text.toLower().size() == text.size()) {
            ASSERT_EQ(Read_Channel_Details(text).fields, channelOneByOne(text).fields)
                << text.toStdString();
        }
    }
}

TEST(ReadDetailsReference, FeedFiles)
{
    const QStringList paths = reference::feedFilePaths();
    int items = 0;
    for (const QString &path : paths) {
        const QString text = Decode_Feed_Text(ReadTextFile(path));
        const QString header = Feed_Header(text).toString();
        if (header.toLower().size() == header.size()) {
            ASSERT_EQ(Read_Channel_Details(header).fields, channelOneByOne(header).fields)
                << path.toStdString();
        }
        for (const QStringView block : Split_Items(text)) {
            ASSERT_EQ(Read_Item_Details(block).fields, itemOneByOne(block).fields)
                << path.toStdString();
            ++items;
        }
    }
    EXPECT_GE(items, 20);
}
