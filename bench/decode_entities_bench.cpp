#include "feed/text_decoding.h"

#include <benchmark/benchmark.h>

namespace {

// Feed text as dense in entities as real feeds get: escaped markup, doubly escaped ampersands,
// CDATA sections and numeric references, some of which chain.
QString entityDenseFeed(int kilobytes)
{
    const QString item = QStringLiteral(
        "<item><title>Tom &amp;amp; Jerry &lt;b&gt;live&lt;/b&gt; &quot;now&quot;</title>"
        "<description><![CDATA[&lt;p&gt;Caf&#233; &amp;lt;br&amp;gt; &#038;#065; &pound;5 "
        "&apos;quoted&apos; &#8217; &#39;]]></description></item>\n");
    QString text;
    while (text.size() < kilobytes * 1024)
        text += item;
    text.truncate(kilobytes * 1024);
    return text;
}

void BM_DecodeEntities(benchmark::State &state)
{
    const QString text = entityDenseFeed(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(brindle::Decode_Entities(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodeEntities)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
