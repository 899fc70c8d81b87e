// How long the event loop stands still while a huge feed merges: a 0 ms timer notes the longest
// gap between its turns. First a feed of n items into an empty subscription, then the same
// feed with 1,000 new items on top, so the second merge meets n cached items.
#include "bench_application.h"
#include "core/app_context.h"
#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "feed/feed_merge_job.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"
#include "seed_items.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;

struct Run
{
    double mergeSeconds = 0;
    double longestPauseMs = 0;
    bool stored = false;
};

// The merge as the window runs it, with a probe timer turning beside it.
Run mergeInBackground(NewsTreeController &controller, const QString &path, const QString &siteId)
{
    Run run;
    FeedMergeJob job(controller, path, siteId, false);
    QEventLoop loop;
    QObject::connect(&job, &FeedMergeJob::finished, &loop, [&](bool stored) {
        run.stored = stored;
        loop.quit();
    });
    QElapsedTimer sinceTurn;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.longestPauseMs = qMax(run.longestPauseMs, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.start();
    });
    probe.start(0);
    QElapsedTimer total;
    total.start();
    sinceTurn.start();
    job.start();
    loop.exec();
    run.longestPauseMs = qMax(run.longestPauseMs, double(sinceTurn.nsecsElapsed()) / 1e6);
    run.mergeSeconds = double(total.nsecsElapsed()) / 1e9;
    return run;
}

void BM_MergePause(benchmark::State &state)
{
    bench::ensureApplication();
    const int n = int(state.range(0));
    const bool atOnce = state.range(1) != 0;
    Run first;
    Run second;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        SettingsStore store(home.filePath(QStringLiteral("machine.db")),
                            home.filePath(QStringLiteral("user.db")));
        const AppContext context = fillAppContext(store, home.path());
        NewsTree tree;
        NewsTreeController controller(store, context, tree);
        const QString siteId = QStringLiteral("BENCHX");
        NewSubscription subscription;
        subscription.siteId = siteId;
        subscription.groupId = context.defaultGroupId;
        controller.subscriptions().createSubscription(subscription);
        controller.buildTree();
        const QString path = context.customFolder + siteId + QStringLiteral("/news.xml");
        state.ResumeTiming();
        for (Run *run : {&first, &second}) {
            state.PauseTiming();
            WriteTextFile(path,
                          run == &first ? bench::feedText(n, 1000) : bench::feedText(n + 1000, 0));
            state.ResumeTiming();
            if (atOnce) {
                // The whole merge in one go, as before: the loop stands still all along.
                QElapsedTimer total;
                total.start();
                FeedMergeJob job(controller, path, siteId, false);
                run->stored = job.runNow();
                run->mergeSeconds = double(total.nsecsElapsed()) / 1e9;
                run->longestPauseMs = run->mergeSeconds * 1000;
            } else {
                *run = mergeInBackground(controller, path, siteId);
            }
            if (!run->stored)
                state.SkipWithError("the merge was not stored");
        }
    }
    state.counters["first_merge_s"] = first.mergeSeconds;
    state.counters["first_longest_pause_ms"] = first.longestPauseMs;
    state.counters["second_merge_s"] = second.mergeSeconds;
    state.counters["second_longest_pause_ms"] = second.longestPauseMs;
}
// Arguments: items in the feed; 1 merges at once, 0 in the background.
BENCHMARK(BM_MergePause)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
