#include <QCoreApplication>

#include <gtest/gtest.h>

#ifdef BRINDLE_TESTS_NEED_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QCoreApplication;
#endif

// One application object for every test: signals, timers and the locale need it.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
