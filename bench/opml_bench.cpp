// Importing and exporting n subscriptions as OPML, into and out of a store on disk.
#include "core/app_context.h"
#include "core/settings_store.h"
#include "core/subscription_store.h"
#include "extras/opml_export.h"
#include "extras/opml_import.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;

// n feeds in 20 folders, as another reader writes them.
QByteArray opmlDocument(int feeds)
{
    // Plain concatenation with no escaping is enough here because every text and address in the
    // document is fixed ASCII plus decimal numbers.
    QByteArray document = "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>";
    for (int folder = 0; folder < 20; ++folder) {
        document += "<outline text=\"Folder " + QByteArray::number(folder) + "\">";
        // Folder f holds feeds f, f+20, f+40 and so on below feeds, so each feed lands in exactly
        // one folder. With 2000 feeds each folder gets 100; with fewer than 20 feeds some folders
        // stay empty.
        for (int feed = folder; feed < feeds; feed += 20) {
            const QByteArray n = QByteArray::number(feed);
            document += "<outline type=\"rss\" text=\"Feed " + n + "\" xmlUrl=\"http://feeds" + n +
                        ".example.org/rss.xml\" htmlUrl=\"http://feeds" + n + ".example.org/\"/>";
        }
        document += "</outline>";
    }
    return document + "</body></opml>";
}

void BM_ImportOpml(benchmark::State &state)
{
    const QByteArray document = opmlDocument(int(state.range(0)));
    for (auto _ : state) {
        // A new temporary home and store are built outside the timed region each time. Each import
        // therefore starts with no subscriptions, which is what lets report.added be compared with
        // the full count.
        state.PauseTiming();
        auto home = std::make_unique<QTemporaryDir>();
        auto store = std::make_unique<SettingsStore>(home->filePath(QStringLiteral("machine.db")),
                                                     SettingsStore::inMemory());
        const AppContext context = fillAppContext(*store, home->path());
        SubscriptionStore subscriptions(*store, context);
        state.ResumeTiming();
        const OpmlImportReport report = importOpml(
            subscriptions, document, QDateTime::currentDateTime(), [](const OpmlImportEvent &) {});
        if (report.added != state.range(0))
            state.SkipWithError("not every feed was imported");
        // The store is reset before its home so the database file is closed before the folder
        // holding it is removed; both are untimed.
        state.PauseTiming();
        store.reset();
        home.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportOpml)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ExportOpml(benchmark::State &state)
{
    QTemporaryDir home;
    SettingsStore store(home.filePath(QStringLiteral("machine.db")), SettingsStore::inMemory());
    const AppContext context = fillAppContext(store, home.path());
    SubscriptionStore subscriptions(store, context);
    // One untimed import fills the store. The loop then times only the export of the same
    // subscriptions, and passing the size to DoNotOptimize keeps the call from being dropped.
    importOpml(subscriptions, opmlDocument(int(state.range(0))), QDateTime::currentDateTime(),
               [](const OpmlImportEvent &) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(exportOpml(subscriptions).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportOpml)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
