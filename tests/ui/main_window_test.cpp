#include "core/app_context.h"
#include "ui/main_window.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace brindle;

TEST(MainWindow, CaptionIsTheProgramName)
{
    AppContext context;
    context.programName = QStringLiteral("Brindle");
    MainWindow window(context);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brindle"));
}
