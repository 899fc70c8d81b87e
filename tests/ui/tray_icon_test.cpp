/*
 * Tests how TrayIcon moves a window into the tray and back, blinks its icon, restores on a
 * double-click, copes with a tray that is missing or goes away, trims its tip, and how
 * bringWindowBack chooses between restoring and asking the tray host. The fixture's availability
 * lambda reads trayPresent on every check, so a test switches the tray off or on by flipping that
 * flag. Timer slots are called directly, so the tests step the animation and the tray watch
 * without waiting. The last test starts this same binary again as a child under a real X tray host
 * and follows it through the lines it prints.
 */
#include "ui/tray_icon.h"

#include "core/activity_log.h"
#include "ui/alert_center.h"
#include "ui/image_list.h"
#include "ui/tray_host.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <cstdio>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

class TrayIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setWindowTitle(u"Brindle"_s);
        window.resize(300, 200);
        window.show();
        // The lambda reads the flag on every call, so changing trayPresent mid-test changes what
        // the next SendToTray or watch tick sees.
        tray.setAvailability([this] { return trayPresent; });
        // Counted so tests can tell which restore paths call the hook: restoring a window
        // minimised into the tray expects one call, a double-click restore of a maximised one
        // expects none.
        tray.setRestoringHook([this] { ++restoringMarks; });
        // A fixed screen keeps alert placement independent of the machine running the tests.
        alerts.setScreenSource([] { return AlertScreen{QRect(0, 0, 1280, 1000), 15.0}; });
    }
    void TearDown() override
    {
        // Closes any alerts and runs pending deferred deletes, so widgets released with
        // deleteLater are gone before the next test.
        alerts.Clear_Popups();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are built in declaration order, so window, images, alerts and log exist before tray
    // takes references to them, and are destroyed after it.
    QWidget window;
    ImageList images;
    ActivityLog log;
    AlertCenter alerts{u"Brindle 0.1"_s, AlertPath::OwnWindows, nullptr};
    TrayIcon tray{window, images, alerts, log};
    bool trayPresent = true;
    int restoringMarks = 0;
};

TEST_F(TrayIconTest, BlinksOnlyWhileInTheTrayAndStopsOnRestore)
{
    tray.startBlinking(); // not in the tray: nothing
    EXPECT_FALSE(tray.blinkTimer().isActive());
    EXPECT_FALSE(tray.isInTray());

    tray.SendToTray(true);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray.icon().isVisible());
    EXPECT_TRUE(tray.isInTray());
    EXPECT_EQ(tray.watchTimer().interval(), 1000);
    EXPECT_FALSE(tray.blinkTimer().isActive());
    EXPECT_EQ(tray.iconKey(), u"tray_icon"_s);
    EXPECT_EQ(tray.icon().toolTip(), u"Brindle"_s);

    tray.startBlinking();
    EXPECT_TRUE(tray.blinkTimer().isActive());
    EXPECT_EQ(tray.blinkTimer().interval(), 600);
    // Each direct call flips the key between the plain and the new-item icon. The third call below
    // leaves the new-item icon showing, so the check after the next SendToTray proves the key is
    // reset.
    tray.tmrAniIcon_Timer();
    EXPECT_EQ(tray.iconKey(), u"tray_icon_new"_s);
    tray.tmrAniIcon_Timer();
    EXPECT_EQ(tray.iconKey(), u"tray_icon"_s);
    tray.tmrAniIcon_Timer();

    tray.GetFromTray();
    EXPECT_FALSE(tray.blinkTimer().isActive());
    EXPECT_FALSE(tray.watchTimer().isActive());
    EXPECT_FALSE(tray.icon().isVisible());
    EXPECT_TRUE(window.isVisible());
    // Sent to the tray again, the icon starts plain.
    tray.SendToTray(false);
    EXPECT_EQ(tray.iconKey(), u"tray_icon"_s);
    EXPECT_TRUE(window.isVisible()); // without the flight the window is not hidden
}

TEST_F(TrayIconTest, OnlyADoubleClickRestoresAndItClosesTheAlerts)
{
    window.showMaximized();
    tray.SendToTray(true);
    alerts.Raise_Alert(u"Brindle"_s, u"news"_s, 20, true);
    ASSERT_EQ(alerts.openAlerts().size(), 1);

    // Trigger and Context alone must leave the window hidden; only DoubleClick restores it.
    emit tray.icon().activated(QSystemTrayIcon::Trigger); // the first half of a double-click
    EXPECT_TRUE(tray.isInTray());
    EXPECT_FALSE(window.isVisible());
    emit tray.icon().activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(tray.isInTray());

    emit tray.icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(tray.isInTray());
    EXPECT_FALSE(tray.icon().isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized()); // closed to the tray: back in its previous state
    EXPECT_TRUE(alerts.openAlerts().isEmpty());
    EXPECT_EQ(restoringMarks, 0);
}

TEST_F(TrayIconTest, AWindowMinimisedIntoTheTrayComesBackRestoredAndOnTheScreen)
{
    // Built off screen, as at start-up, and minimised into the tray from there.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Twice the screen size puts the window well outside the available area, so the final check
    // proves the restore moves it back on screen.
    window.move(2 * screen.width(), 2 * screen.height());
    window.showMinimized();
    tray.SendToTray(true);
    EXPECT_FALSE(window.isVisible());
    tray.GetFromTray();
    EXPECT_EQ(restoringMarks, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(screen.contains(window.frameGeometry().center()));
}

TEST_F(TrayIconTest, WithoutATrayTheWindowIsMinimisedAndThatIsLoggedOnce)
{
    // Cleared before the first send, so SendToTray takes the fallback of minimising instead of
    // hiding.
    trayPresent = false;
    tray.SendToTray(true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(tray.isInTray());
    EXPECT_FALSE(tray.icon().isVisible());
    // Repeated sends without a tray must not add log lines: exactly one line is expected below.
    tray.SendToTray(true);
    tray.SendToTray(false);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].text.contains(u"No system tray found"_s));
    EXPECT_EQ(log.lines()[0].iconKey, u"log_warning"_s);
    tray.startBlinking();
    EXPECT_FALSE(tray.blinkTimer().isActive());
}

// A window hidden in a tray that goes away could never be brought back: it waits minimised, and
// goes back into the tray when one returns, unless the user took it back meanwhile.
TEST_F(TrayIconTest, AWindowHiddenInATrayThatGoesAwayWaitsMinimisedForItsReturn)
{
    tray.SendToTray(true);
    ASSERT_FALSE(window.isVisible());
    trayPresent = false;
    // Stands in for the 1000 ms watch timer. With the tray gone, the hidden window is shown
    // minimised but still counts as in the tray.
    tray.tmrSysTrayCrash_Timer();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(tray.isInTray());
    tray.tmrSysTrayCrash_Timer();
    EXPECT_TRUE(window.isVisible());

    trayPresent = true;
    // The tray is back and the window is still minimised, so this tick hides it into the tray
    // again.
    tray.tmrSysTrayCrash_Timer();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray.icon().isVisible());
    EXPECT_TRUE(tray.isInTray());
    tray.GetFromTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    tray.SendToTray(true);
    trayPresent = false;
    tray.tmrSysTrayCrash_Timer();
    window.showNormal(); // the user restores it from the task bar
    trayPresent = true;
    // The window was restored by hand rather than left minimised, so the returning tray does not
    // take it and the tray state is cleared.
    tray.tmrSysTrayCrash_Timer();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray.isInTray());
    EXPECT_FALSE(tray.icon().isVisible());
}

TEST_F(TrayIconTest, TheTipShowsAtMostSixtyThreeCharacters)
{
    tray.SendToTray(false);
    // 100 characters in, 63 expected in the tip.
    tray.ChangeTrayTip(QString(100, u'x'));
    EXPECT_EQ(tray.icon().toolTip(), QString(63, u'x'));
}

// Counts only GetFromTray, so a test can see whether bringWindowBack went through the tray host.
// The other overrides do nothing.
class RecordingTray : public TrayHost
{
public:
    void SendToTray(bool) override {}
    void GetFromTray() override { ++gets; }
    void RemoveTrayIcon() override {}
    void Clear_Popups() override {}
    int gets = 0;
};

TEST_F(TrayIconTest, AnAlertRestoresAMinimisedWindowOrBringsItBackFromTheTray)
{
    RecordingTray recording;
    window.showMinimized();
    // A minimised but visible window is restored directly, without the host.
    bringWindowBack(window, &recording);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(recording.gets, 0);
    window.hide();
    // A hidden window can only come back through the host's GetFromTray.
    bringWindowBack(window, &recording);
    EXPECT_EQ(recording.gets, 1);
}

// Under a real X server with a tray host: the icon docks, and docks again when the host comes
// back. Runs in a child process of its own, since the tests themselves run off screen.
TEST(TrayIconSmoke, DocksInARealTrayAndAgainWhenTheTrayComesBack)
{
    // The parent sets this variable, so this branch runs only in the child. It prints a marker
    // line after each stage for the parent to wait on.
    if (qEnvironmentVariableIsSet("BRINDLE_TRAY_SMOKE_CHILD")) {
        QWidget window;
        window.setWindowTitle(u"Brindle"_s);
        ImageList images;
        ActivityLog log;
        AlertCenter alerts(u"Brindle"_s, u"Brindle"_s);
        TrayIcon tray(window, images, alerts, log);
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
        tray.SendToTray(true);
        ASSERT_TRUE(tray.isInTray());
        // A valid icon geometry is taken as the sign that the icon has docked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon().geometry().isValid(); }, 10000));
        std::puts("docked");
        std::fflush(stdout);
        // The host is replaced by the parent; the icon must find the new one.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 15000));
        // Without a tray the hidden window waits minimised, where the user can find it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10000));
        ASSERT_TRUE(window.isMinimized());
        std::puts("tray gone");
        std::fflush(stdout);
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon().geometry().isValid(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
        std::puts("docked again");
        return;
    }
    // Parent side: it needs an X display and the trayer program to act as the tray host.
    const QString trayer = QStandardPaths::findExecutable(u"trayer"_s);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || trayer.isEmpty())
        GTEST_SKIP() << "no X display or no trayer: the tray smoke test needs both";

    const auto startTrayer = [&](QProcess &host) {
        // A small trayer panel at the bottom right serves as the tray host.
        host.start(trayer, {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--width"_s,
                            u"10"_s, u"--height"_s, u"24"_s});
        return host.waitForStarted(10000);
    };
    QProcess host;
    if (!startTrayer(host))
        GTEST_SKIP() << "trayer did not start: no tray host for the smoke test";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"BRINDLE_TRAY_SMOKE_CHILD"_s, u"1"_s);
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s); // the X tray, not a bus-based one
    child.setProcessEnvironment(env);
    // Merged channels let the parent find the child's markers with one readAll.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=TrayIconSmoke.*"_s});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    // Waits up to 30 s for a marker, stopping early if the child has exited, and succeeds only if
    // the marker arrived. Output keeps growing, so earlier markers stay in it.
    const auto saw = [&](const QByteArray &line) {
        return QTest::qWaitFor(
                   [&] {
                       output += child.readAll();
                       return output.contains(line) || child.state() == QProcess::NotRunning;
                   },
                   30000) &&
               output.contains(line);
    };
    EXPECT_TRUE(saw("docked\n")) << output.toStdString();

    // Ending the host takes the tray away from the child, which should then print "tray gone".
    host.terminate();
    host.waitForFinished(10000);
    EXPECT_TRUE(saw("tray gone\n")) << output.toStdString();
    QProcess again;
    // A fresh trayer stands for the tray coming back.
    ASSERT_TRUE(startTrayer(again));
    EXPECT_TRUE(saw("docked again\n")) << output.toStdString();
    ASSERT_TRUE(child.waitForFinished(30000));
    output += child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    again.terminate();
    again.waitForFinished(10000);
}

} // namespace
