// Times the program's start on a data home: from entering main to the main window shown with
// the whole news tree built and loaded, and the peak memory of the process by then.
//   brindle_startup_probe HOME
// prints one line: "start_ms=<n> cpu_ms=<n> peak_rss_mib=<x> subscriptions=<n> items=<n>" and
// where the time went (cpu_ms, the process's processor time by then, is steadier than the
// elapsed time on a busy machine).
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "extras/popular_links.h"
#include "feed/news_tree.h"
#include "pages/local_pages.h"
#include "platform/network_state.h"
#include "platform/user_name.h"
#include "ui/main_window.h"
#include "ui/page_scheme.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace brindle;
    QElapsedTimer clock;
    clock.start();
    registerPageScheme();
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: brindle_startup_probe HOME\n");
        return 2;
    }
    const QString home = resolveDataHome(arguments.at(1));
    SettingsStore store(localMachineHiveFile(home), currentUserHiveFile(home));
    AppContext context = fillAppContext(store, home);
    installLocalPages(context);
    installPopularLinks(context);
    platform::SystemConnectionQuery connection;
    const qint64 before = clock.elapsed();
    MainWindow window(store, context, connection);
    const qint64 constructed = clock.elapsed();
    window.startUp();
    const qint64 startedUp = clock.elapsed();
    while (!window.isLoaded() || !window.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 elapsed = clock.elapsed();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const NewsTree &tree = window.tree();
    int subscriptions = 0;
    int items = 0;
    for (int g = 0; g < tree.rootCount(); ++g) {
        const NewsNode *group = tree.root(g);
        subscriptions += group->childCount();
        for (int s = 0; s < group->childCount(); ++s)
            items += group->child(s)->childCount();
    }
    const auto milliseconds = [](const timeval &time) {
        return static_cast<long long>(time.tv_sec) * 1000 + time.tv_usec / 1000;
    };
    std::printf("start_ms=%lld cpu_ms=%lld peak_rss_mib=%.1f subscriptions=%d items=%d"
                " (before window %lld ms, window built %lld ms, start-up steps %lld ms)\n",
                static_cast<long long>(elapsed),
                milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime),
                double(usage.ru_maxrss) / 1024.0, subscriptions, items,
                static_cast<long long>(before), static_cast<long long>(constructed - before),
                static_cast<long long>(startedUp - constructed));
    return 0;
}
