// A feed of n items merged against n cached items of which half are known.
#include "core/app_context.h"
#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "feed/feed_merge.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"
#include "seed_items.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;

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
    WriteTextFile(feedA, bench::feedText(n, 0));
    WriteTextFile(feedB, bench::feedText(n, n / 2));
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
