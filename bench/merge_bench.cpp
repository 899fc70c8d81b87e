// A feed of n items merged against n cached items of which half are known.
#include "core/app_context.h"
#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "feed/feed_merge.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;

QString feedText(int items, int firstItem)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel>"
                                  "<title>Bench</title><link>http://example.org/</link>\n");
    for (int k = firstItem; k < firstItem + items; ++k) {
        text += QStringLiteral("<item><title>Story %1 &amp; more</title>"
                               "<link>http://example.org/story/%1</link><guid>g%1</guid>"
                               "<description>&lt;p&gt;Text of story %1, long enough to look like "
                               "a real summary of a real story.&lt;/p&gt;</description>"
                               "<pubDate>Fri, 11 Dec 2026 16:14:08 GMT</pubDate></item>\n")
                    .arg(k);
    }
    return text + QStringLiteral("</channel></rss>");
}

void BM_Merge(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir home;
    SettingsStore store(home.filePath(QStringLiteral("machine.db")), SettingsStore::inMemory());
    const AppContext context = fillAppContext(store, home.path());
    NewsTree tree;
    NewsTreeController controller(store, context, tree);
    {
        NewSubscription subscription;
        subscription.siteId = QStringLiteral("BENCHX");
        subscription.groupId = context.defaultGroupId;
        controller.subscriptions().createSubscription(subscription);
    }
    controller.buildTree();
    // Feeds A and B share half their items: merging them in turns always meets n cached items
    // of which half are known.
    const QString folder = context.customFolder + QStringLiteral("BENCHX/");
    const QString feedA = folder + QStringLiteral("a.xml");
    const QString feedB = folder + QStringLiteral("b.xml");
    WriteTextFile(feedA, feedText(n, 0));
    WriteTextFile(feedB, feedText(n, n / 2));
    MERGE_News_File(controller, feedA, QStringLiteral("BENCHX"), false);
    bool useB = true;
    for (auto _ : state) {
        MERGE_News_File(controller, useB ? feedB : feedA, QStringLiteral("BENCHX"), false);
        useB = !useB;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Merge)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
