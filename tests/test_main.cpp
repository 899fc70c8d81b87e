#include <QCoreApplication>

#include <gtest/gtest.h>

#ifdef BRINDLE_TESTS_NEED_WIDGETS
#include "ui/page_scheme.h"

#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QCoreApplication;
#endif

// One application object for every test: signals, timers and the locale need it.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef BRINDLE_TESTS_NEED_WIDGETS
    // The page view's URL scheme must be known to the web engine before the application exists.
    brindle::registerPageScheme();
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
