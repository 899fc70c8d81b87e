#include "feed/feed_intake.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kMegabyte = 1024 * 1024;

// Whole entries or items repeated until the document reaches about `size` bytes.
QByteArray document(const QByteArray &head, const QByteArray &entry, const QByteArray &tail,
                    int size)
{
    QByteArray bytes = head;
    for (int n = 0; bytes.size() < size; ++n) {
        QByteArray one = entry;
        bytes += one.replace("#N", QByteArray::number(n));
    }
    return bytes + tail;
}

// A UTF-8 RSS feed that the reader reads right as it is: it passes unchanged.
QByteArray rssFeed(int size)
{
    return document(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
        "<title>Bench</title><link>http://bench.example.org/</link>\n",
        "<item><title>Caf\xC3\xA9 &amp; story #N</title><link>http://bench.example.org/#N</link>"
        "<guid>#N</guid><pubDate>Sat, 13 Dec 2003 18:30:02 GMT</pubDate><description>&lt;p&gt;"
        "A paragraph long enough to stand for a summary, na\xC3\xAFve and \xE6\x97\xA5\xE6\x9C"
        "\xAC.&lt;/p&gt;</description></item>\n",
        "</channel></rss>\n", size);
}

QByteArray atomFeed(int size)
{
    return document(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\""
        " xml:base=\"http://bench.example.org/\"><title>Bench</title><link href=\"/\"/>"
        "<updated>2024-01-02T03:04:05Z</updated>\n",
        "<entry><title>Caf\xC3\xA9 &amp; story #N</title><link rel=\"alternate\" href=\"p/#N\"/>"
        "<id>tag:bench.example.org,2024:#N</id><published>2024-01-02T03:04:05+01:00</published>"
        "<updated>2024-01-02T03:04:05Z</updated><author><name>Ann</name></author><category "
        "term=\"c\"/><content type=\"html\">&lt;p&gt;A paragraph long enough to stand for a "
        "summary, na\xC3\xAFve and \xE6\x97\xA5\xE6\x9C\xAC.&lt;/p&gt;</content></entry>\n",
        "</feed>\n", size);
}

void run(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(brindle::takeInFeed(bytes, QStringLiteral("http://b.example/")));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The common case: a feed that passes as it is, 1 MB.
void BM_IntakePassThrough(benchmark::State &state)
{
    const QByteArray bytes = rssFeed(kMegabyte);
    if (brindle::takeInFeed(bytes, QString()) != bytes)
        state.SkipWithError("the feed did not pass unchanged");
    run(state, bytes);
}
BENCHMARK(BM_IntakePassThrough)->Unit(benchmark::kMillisecond);

// The same feed without its declaration: checked for UTF-8 and labelled.
void BM_IntakeLabelUtf8(benchmark::State &state)
{
    run(state, rssFeed(kMegabyte).sliced(39));
}
BENCHMARK(BM_IntakeLabelUtf8)->Unit(benchmark::kMillisecond);

// An Atom feed of 1 MB turned into RSS 2.0 (the goal: under 20 ms).
void BM_IntakeAtom(benchmark::State &state)
{
    run(state, atomFeed(kMegabyte));
}
BENCHMARK(BM_IntakeAtom)->Unit(benchmark::kMillisecond);

} // namespace
