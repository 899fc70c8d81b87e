#include "ui/main_window.h"

#include "feed/feed_test_support.h"
#include "feed/item_status.h"
#include "feed/news_tree_controller.h"
#include "pages/local_pages.h"
#include "platform/network_state.h"
#include "ui/alert_center.h"
#include "ui/tray_icon.h"
#include "ui/window_test_doubles.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// The window's own alerts and tray icon, connected to the news and to the window.
TEST(MainWindowTray, NewsInTheTrayBlinksAndAlertsAndADoubleClickBringsTheWindowBack)
{
    FeedWorld world;
    installLocalPages(world.context);
    world.setOption(u"Close To Tray"_s, 1);
    world.addSubscription(u"S1X"_s, u"Daily"_s);
    world.cacheItems(u"S1X"_s, {{u"one"_s, u"<READ>"_s}});
    OfflineQuery offline;
    MainWindow window(world.store, world.context, offline);
    window.trayIcon().setAvailability([] { return true; });
    window.alerts().setScreenSource([] { return AlertScreen{QRect(0, 0, 1280, 1000), 15.0}; });
    window.startUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isLoaded(); }, 20000));

    // News while the window is on the screen: an alert, no blinking.
    const auto arrive = [&] {
        window.tree().setTag(window.tree().item(u"S1X"_s, 1), status::arrived());
        window.controller().UPDATE_Site_Title(u"S1X"_s, true, true);
    };
    arrive();
    ASSERT_EQ(window.alerts().openAlerts().size(), 1);
    EXPECT_FALSE(window.trayIcon().blinkTimer().isActive());
    // A click in the tree closes the alerts.
    window.nodeClicked(window.tree().subscription(u"S1X"_s), Qt::LeftButton);
    EXPECT_TRUE(window.alerts().openAlerts().isEmpty());

    window.close(); // the user's close: into the tray
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(window.trayIcon().isInTray());
    arrive();
    EXPECT_TRUE(window.trayIcon().blinkTimer().isActive());
    const QList<AlertWindow *> open = window.alerts().openAlerts();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0]->message(), u"Daily\r\nhas 1 new item."_s);
    EXPECT_EQ(open[0]->titleLabel()->text(),
              world.context.programName + u' ' + world.context.versionText);
    EXPECT_EQ(open[0]->timer().interval(), AlertWindow::kSlideStepMs);

    emit window.trayIcon().icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.trayIcon().isInTray());
    EXPECT_FALSE(window.trayIcon().blinkTimer().isActive());
    EXPECT_TRUE(window.alerts().openAlerts().isEmpty());
}

// A second start of the program asks the running one to come to the front: from the tray too,
// where the launcher is the only way back when the tray icon cannot be reached.
TEST(MainWindowTray, ASecondStartBringsTheWindowBackFromTheTray)
{
    FeedWorld world;
    installLocalPages(world.context);
    world.setOption(u"Close To Tray"_s, 1);
    OfflineQuery offline;
    MainWindow window(world.store, world.context, offline);
    window.trayIcon().setAvailability([] { return true; });
    window.startUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isLoaded(); }, 20000));
    window.close();
    ASSERT_FALSE(window.isVisible());
    ASSERT_TRUE(window.trayIcon().isInTray());

    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.trayIcon().isInTray());
}

} // namespace
