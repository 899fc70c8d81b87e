/*
 * Times the feed scanner on a generated RSS 2.0 document of a chosen size. generatedItem builds
 * one item with a fixed set of fields, and generatedFeed pads every item's description equally so
 * the whole text comes close to the requested kilobytes. BM_ParseFeed then reads the channel from
 * the header and the details of every item block. The text is built once per argument, outside the
 * timed loop, so only scanning is measured.
 */
#include "feed/feed_scanner.h"

#include <benchmark/benchmark.h>

namespace {

QString generatedItem(int number, const QString &description)
{
    const QString n = QString::number(number);
    return QStringLiteral("<item>\n<title>Story ") + n +
           QStringLiteral("</title>\n<link>http://bench.example.org/story/") + n +
           QStringLiteral("</link>\n<description>") + description +
           QStringLiteral("</description>\n<author>desk@example.org</author>\n"
                          "<category>News</category>\n<comments>http://bench.example.org/c/") +
           n +
           QStringLiteral("</comments>\n<enclosure>http://bench.example.org/a.mp3</enclosure>\n"
                          "<guid>story-") +
           n +
           QStringLiteral("</guid>\n<pubDate>Mon, 01 Jan 2024 07:00:00 GMT</pubDate>\n"
                          "<source>Wire</source>\n<thumb>http://bench.example.org/t.jpg</thumb>\n"
                          "<homepage>http://bench.example.org/</homepage>\n"
                          "<releasedate>2024-01-01</releasedate>\n</item>\n");
}

// An RSS 2.0 feed of about the given size, every item carrying all the fields the merge reads
// and a description of markup (escaped in the file, decoded by now), as real feeds have.
QString generatedFeed(int kilobytes, int items)
{
    QString text = QStringLiteral(
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>\n"
        "<image><url>http://bench.example.org/logo.png</url><title>Logo</title>"
        "<link>http://bench.example.org/</link><width>88</width><height>31</height></image>\n"
        "<title>Bench News</title><link>http://bench.example.org/</link>"
        "<description>Generated</description><language>en</language>"
        "<pubDate>Mon, 01 Jan 2024 08:00:00 GMT</pubDate><ttl>60</ttl>\n");
    // This is the characters left for each item after the channel header. At 300 KB and 200 items
    // that is (307200 - header) / 200, a little under 1,536. Sizes count QChar units, which match
    // bytes only because all the text is ASCII.
    const qsizetype itemSize = (qsizetype(kilobytes) * 1024 - text.size()) / items;
    QString description;
    // An item rendered with an empty description gives the fixed overhead. Using items as the
    // number makes it at least as wide as any index below it, so no item exceeds itemSize.
    const qsizetype descriptionSize = itemSize - generatedItem(items, description).size();
    while (description.size() < descriptionSize)
        description +=
            QStringLiteral("<p>Some <b>words</b> of the story, and a <a href=\"x\">link</a>.</p> ");
    // The padding grows in whole sentences and overshoots, so it is cut back to size here. qMax
    // leaves the description empty instead of passing a negative length when the fixed fields
    // alone exceed itemSize.
    description.truncate(qMax(qsizetype(0), descriptionSize));
    for (int i = 0; i < items; ++i)
        text += generatedItem(i, description);
    text += QStringLiteral("</channel></rss>\n");
    return text;
}

// Everything the merge reads from one feed: the channel of the header and all 13 fields of
// every item.
void BM_ParseFeed(benchmark::State &state)
{
    const int kilobytes = static_cast<int>(state.range(0));
    // Integer arithmetic gives 100 items at 150 KB and 200 items at 300 KB.
    const int items = kilobytes * 2 / 3; // 200 items at 300 KB
    const QString text = generatedFeed(kilobytes, items);
    for (auto _ : state) {
        const brindle::ChannelDetails channel =
            brindle::Read_Channel_Details(brindle::Feed_Header(text).toString());
        benchmark::DoNotOptimize(channel);
        const QList<QStringView> blocks = brindle::Split_Items(text);
        for (const QStringView block : blocks)
            benchmark::DoNotOptimize(brindle::Read_Item_Details(block));
        if (blocks.size() != items)
            state.SkipWithError("wrong number of items");
    }
    // This counts characters of text, which equal bytes here since the generated feed is pure
    // ASCII.
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["items"] = items;
    state.counters["KB"] = double(text.size()) / 1024.0;
}
BENCHMARK(BM_ParseFeed)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
