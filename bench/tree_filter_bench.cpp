// Filtering a news tree of 100,000 items as the user types: the time per keystroke, for the
// filter alone and, with the window program's library, for the model and an off-screen tree
// view showing the result.
#include "bench_application.h"
#include "feed/news_tree.h"
#include "feed/tree_filter.h"

#ifdef BRINDLE_BENCH_WIDGETS
#include "ui/news_tree_model.h"

#include <QTreeView>
#endif

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;
using namespace Qt::StringLiterals;

constexpr int kSubscriptions = 500;
constexpr int kItemsPerSubscription = 200;

// Titles of a few words each, one in five with accented letters.
void fillTree(NewsTree &tree)
{
    const QStringList words = {u"market"_s,  u"election"_s, u"Café"_s,     u"weather"_s,
                               u"science"_s, u"Zürich"_s,   u"football"_s, u"report"_s,
                               u"séance"_s,  u"energy"_s,   u"review"_s,   u"Ölpreis"_s};
    tree.beginRebuild();
    NewsNode *group = nullptr;
    for (int s = 0; s < kSubscriptions; ++s) {
        if (s % 50 == 0) {
            const QString groupId = QStringLiteral("G%1X").arg(s);
            group =
                tree.addGroup(groupId, groupId, QStringLiteral("GROUP"), QStringLiteral("group"));
        }
        const QString siteId = QStringLiteral("S%1X").arg(s);
        NewsNode *subscription =
            tree.addSubscription(group, siteId, siteId, siteId, QStringLiteral("site"));
        for (int n = 1; n <= kItemsPerSubscription; ++n) {
            const int w = s * kItemsPerSubscription + n;
            const QString title = QStringLiteral("Story %1: %2 %3 and %4")
                                      .arg(n)
                                      .arg(words[w % words.size()], words[(w / 7) % words.size()],
                                           words[(w / 13) % words.size()]);
            tree.addItem(subscription, n, title, QStringLiteral("<READ>"),
                         QStringLiteral("item_read"), false);
        }
    }
    tree.endRebuild();
}

// The texts of typing "cafe report" from the start, one keystroke after the other, with one
// mistake taken back; each is one keystroke of the measure.
const QStringList kKeystrokes = {u"c"_s,       u"ca"_s,       u"caf"_s,       u"cafe"_s,
                                 u"cafe "_s,   u"cafe r"_s,   u"cafe ro"_s,   u"cafe r"_s,
                                 u"cafe re"_s, u"cafe rep"_s, u"cafe repo"_s, u"cafe report"_s};

void BM_FilterKeystroke(benchmark::State &state)
{
    NewsTree tree;
    fillTree(tree);
    TreeFilter filter;
    qsizetype keystroke = 0;
    for (auto _ : state) {
        if (keystroke == 0)
            filter.clear();
        filter.apply(tree, kKeystrokes[keystroke]);
        benchmark::DoNotOptimize(filter.matchCount());
        keystroke = (keystroke + 1) % kKeystrokes.size();
    }
    state.SetLabel("100,000 items, typing \"cafe report\"");
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The slowest keystroke: the first letter, which tests every item and keeps most of them.
void BM_FilterFirstKeystroke(benchmark::State &state)
{
    NewsTree tree;
    fillTree(tree);
    TreeFilter filter;
    for (auto _ : state) {
        filter.clear();
        filter.apply(tree, u"e"_s);
        benchmark::DoNotOptimize(filter.matchCount());
    }
}
BENCHMARK(BM_FilterFirstKeystroke)->Unit(benchmark::kMillisecond);

#ifdef BRINDLE_BENCH_WIDGETS
// What the user waits for: the model filtered, the view laid out again and painted.
void BM_FilterKeystrokeInView(benchmark::State &state)
{
    bench::ensureApplication();
    NewsTree tree;
    fillTree(tree);
    NewsTreeModel model(tree, nullptr);
    QTreeView view;
    view.setUniformRowHeights(true);
    NewsTreeViewBinder binder(model, view);
    view.resize(300, 700);
    view.show();
    const bool firstOnly = state.range(0) == 1;
    qsizetype keystroke = 0;
    for (auto _ : state) {
        if (keystroke == 0 || firstOnly) {
            state.PauseTiming();
            model.setFilterText(QString());
            view.viewport()->repaint();
            state.ResumeTiming();
        }
        model.setFilterText(firstOnly ? u"e"_s : kKeystrokes[keystroke]);
        view.viewport()->repaint();
        keystroke = (keystroke + 1) % kKeystrokes.size();
    }
    state.SetLabel(firstOnly ? "first keystroke \"e\"" : "typing \"cafe report\"");
}
BENCHMARK(BM_FilterKeystrokeInView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
