#include "core/file_helpers.h"
#include "feed/feed_scanner.h"
#include "feed/text_decoding.h"
#include "platform/code_page.h"

#include <QDir>

#include <benchmark/benchmark.h>

namespace {

// A feed file as read byte per character: declared UTF-8, accented and CJK titles, and
// descriptions of escaped markup with the odd doubly escaped ampersand and reference.
QString utf8FeedFile(int kilobytes)
{
    const QByteArray item = QByteArrayLiteral(
        "<item><title>Caf\xC3\xA9 &amp; cr\xC3\xA8me \xE6\x97\xA5\xE6\x9C\xAC &#8217;s "
        "story</title>"
        "<link>http://bench.example.org/story?id=1&amp;page=2</link>"
        "<description>&lt;p&gt;A paragraph of the story, na\xC3\xAFve and long enough to stand "
        "for a real summary, AT&amp;amp;T &amp;#8217; &#038; more.&lt;/p&gt;</description>"
        "<content:encoded><![CDATA[<p>Full text \xE2\x80\x94 with <b>markup</b>.</p>]]>"
        "</content:encoded></item>\n");
    QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss>\n");
    while (bytes.size() < kilobytes * 1024)
        bytes += item;
    bytes.truncate(kilobytes * 1024);
    return brindle::codepage::toText(bytes);
}

// One pass of decode over a generated UTF-8 feed of state.range(0) KiB per iteration.
template <typename Decode>
void decodeFeedText(benchmark::State &state, Decode decode)
{
    const QString text = utf8FeedFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_DecodeFeedText(benchmark::State &state)
{
    decodeFeedText(state, [](const QString &text) { return brindle::Decode_Feed_Text(text); });
}
BENCHMARK(BM_DecodeFeedText)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_DecodeUtf8(benchmark::State &state)
{
    decodeFeedText(state, [](const QString &text) { return brindle::Decode_UTF8(text); });
}
BENCHMARK(BM_DecodeUtf8)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_CodePageBytes(benchmark::State &state)
{
    decodeFeedText(state, [](const QString &text) { return brindle::codepage::toBytes(text); });
}
BENCHMARK(BM_CodePageBytes)->Arg(300)->Unit(benchmark::kMicrosecond);

// Every feed file of the folder named in BRINDLE_BENCH_FEEDS read, decoded and parsed as the
// merge does it, per iteration; skipped without one.
void BM_ReadDecodeParseFeedFiles(benchmark::State &state)
{
    const QString folder = qEnvironmentVariable("BRINDLE_BENCH_FEEDS");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files);
    if (folder.isEmpty() || names.isEmpty()) {
        state.SkipWithError("BRINDLE_BENCH_FEEDS names no folder of feed files");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QString &name : names) {
            const QString text =
                brindle::Decode_Feed_Text(brindle::ReadTextFile(folder + u'/' + name));
            bytes += text.size();
            const QStringView header = brindle::Feed_Header(text);
            benchmark::DoNotOptimize(brindle::Read_Channel_Details(header.toString()));
            for (const QStringView block : brindle::Split_Items(text))
                benchmark::DoNotOptimize(brindle::Read_Item_Details(block));
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["files"] = double(names.size());
}
BENCHMARK(BM_ReadDecodeParseFeedFiles)->Unit(benchmark::kMillisecond);

} // namespace
