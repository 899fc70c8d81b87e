#pragma once

#ifdef BRINDLE_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

namespace brindle::bench {

// One application for the process, made on first use: a widget application when the popup
// benchmarks are built in (they need one, and there can be only one), else a plain one.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "brindle_bench";
    static char *argv[] = {name, nullptr};
#ifdef BRINDLE_BENCH_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
#else
    static QCoreApplication app(argc, argv);
#endif
}

} // namespace brindle::bench
