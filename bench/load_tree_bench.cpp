// Building the news tree from a store of n subscriptions with 200 cached items each.
#include "seed_items.h"

#include "core/app_context.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;

// Items seeded per subscription; it is also the multiplier for the items-processed count, so the
// two stay in step.
constexpr int kItemsPerSubscription = 200;

void fillStore(SettingsStore &store, const AppContext &context, int subscriptions)
{
    SubscriptionStore list(store, context);
    // Held open across the whole loop, so every subscription and its items are written inside one
    // batch.
    StoreBatch batch(store, context.hive);
    for (int s = 0; s < subscriptions; ++s) {
        NewSubscription subscription;
        // The site id is s as four upper-case hex digits followed by S: s = 26 gives 001AS.
        subscription.siteId = QStringLiteral("%1S").arg(s, 4, 16, QLatin1Char('0')).toUpper();
        subscription.groupId = context.defaultGroupId;
        subscription.channel[ChannelDetails::Title] = QStringLiteral("Subscription %1").arg(s);
        list.createSubscription(subscription);
        bench::cacheItems(store, context, list, subscription.siteId, kItemsPerSubscription);
    }
}

void BM_LoadTree(benchmark::State &state)
{
    const int subscriptions = int(state.range(0));
    QTemporaryDir home;
    SettingsStore store(home.filePath(QStringLiteral("machine.db")), SettingsStore::inMemory());
    const AppContext context = fillAppContext(store, home.path());
    fillStore(store, context, subscriptions);
    NewsTree tree;
    NewsTreeController controller(store, context, tree);
    for (auto _ : state) {
        // Only this rebuild is timed; the store is filled once before the loop, so every iteration
        // reads the same data.
        controller.buildTree();
        benchmark::DoNotOptimize(tree.rootCount());
    }
    // Counts every cached item once per build: Arg(500) gives 500 × 200 = 100,000 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * subscriptions * kItemsPerSubscription);
}
BENCHMARK(BM_LoadTree)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
