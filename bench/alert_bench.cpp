// Raising and closing popup alerts, off screen: the time per alert and the memory left once
// they are all closed.
#include "bench_application.h"
#include "ui/alert_center.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

using namespace brindle;

// Resident memory in kB, from the kernel's view of this process, once the allocator has given
// back what it holds free.
double residentKilobytes()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

void raiseAndClose(AlertCenter &alerts, int count)
{
    for (int n = 0; n < count; ++n) {
        alerts.Raise_Alert(QStringLiteral("Brindle 0.1 build 1"),
                           QStringLiteral("Subscription %1\r\nhas 3 new items.").arg(n), 20, true);
    }
    alerts.Clear_Popups();
    // Closed alerts delete themselves once control returns to the event loop, which also
    // takes the window system's news of the shown windows; without it that news piles up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// 100 alerts raised in a row, then all closed; each raise shows the window and starts its
// slide.
void BM_RaiseAndCloseAlerts(benchmark::State &state)
{
    bench::ensureApplication();
    AlertCenter alerts(QStringLiteral("Brindle 0.1 build 1"), AlertPath::OwnWindows, nullptr);
    constexpr int kAlerts = 100;
    raiseAndClose(alerts, kAlerts); // fonts, artwork and the first windows warmed up
    const double before = residentKilobytes();
    int rounds = 0;
    for (auto _ : state) {
        raiseAndClose(alerts, kAlerts);
        ++rounds;
    }
    // Memory after 1,000 and after 5,000 more alerts, all closed: no growth.
    for (int extra = 0; extra < 10; ++extra)
        raiseAndClose(alerts, kAlerts);
    const double after = residentKilobytes();
    for (int extra = 0; extra < 40; ++extra)
        raiseAndClose(alerts, kAlerts);
    const double afterMore = residentKilobytes();
    state.SetItemsProcessed(int64_t(rounds) * kAlerts);
    state.counters["s_per_alert"] = benchmark::Counter(
        double(rounds) * kAlerts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rss_kB_after_warmup"] = before;
    state.counters["rss_kB_after_1000_more"] = after;
    state.counters["rss_kB_after_5000_more"] = afterMore;
    state.counters["windows_left"] = double(QApplication::topLevelWidgets().size());
    state.counters["open_alerts_left"] = double(alerts.openAlerts().size());
}
BENCHMARK(BM_RaiseAndCloseAlerts)->Unit(benchmark::kMillisecond);

} // namespace
