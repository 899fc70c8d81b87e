/*
 * Tests saving and restoring a window's placement through a SettingsStore, under the context's
 * hive and root key. Values are kept per window name as name + Left, Top, Width, Height and
 * WindowState. They are in twips, at 15 per pixel unless a PlacementScreen gives other ratios.
 * Saving writes the geometry only for a normal window and otherwise just the state. In each round
 * trip RestoreWindowSize applies the size with a minimum before RestoreWindowPosition keeps the
 * window inside an available rectangle.
 */
#include "ui/window_placement.h"

#include "core/app_context.h"
#include "core/settings_store.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace brindle {
namespace {

// A 1024 x 768 screen at the origin, used as the available area in most cases.
const QRect kScreen(0, 0, 1024, 768);

class WindowPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Each test gets an empty in-memory store and a context built from it. read and write use
        // the same hive and root key that the placement functions are given.
        context = fillAppContext(store, home.path());
    }

    StoreValue read(const QString &name)
    {
        return store.GetValue(context.hive, context.rootKey, name);
    }

    void write(const QString &name, int value)
    {
        store.SetValue(context.hive, context.rootKey, name, value, TypeNumber);
    }

    QTemporaryDir home;
    SettingsStore store{SettingsStore::inMemory(), SettingsStore::inMemory()};
    AppContext context;
};

TEST_F(WindowPlacementTest, NormalWindowSavesPositionAndSizeInTwips)
{
    QWidget window;
    window.resize(700, 500);
    window.move(100, 50);
    // Expected values: 100 px left is 1500 twips and 50 px top is 750. The 700 x 500 px size
    // becomes 10500 x 7500, and state 0 marks a normal window.
    SaveWindowPosition(store, context, QStringLiteral("frmMain"), window);
    SaveWindowSize(store, context, QStringLiteral("frmMain"), window);

    EXPECT_EQ(read(QStringLiteral("frmMainTop")), StoreValue::fromNumber(750));
    EXPECT_EQ(read(QStringLiteral("frmMainLeft")), StoreValue::fromNumber(1500));
    EXPECT_EQ(read(QStringLiteral("frmMainWidth")), StoreValue::fromNumber(10500));
    EXPECT_EQ(read(QStringLiteral("frmMainHeight")), StoreValue::fromNumber(7500));
    EXPECT_EQ(read(QStringLiteral("frmMainWindowState")), StoreValue::fromNumber(0));
    // Each window has its own values.
    EXPECT_TRUE(read(QStringLiteral("frmOptionsTop")).isMissing());
}

TEST_F(WindowPlacementTest, WindowNotNormalSavesOnlyItsState)
{
    const struct
    {
        const char *name;
        Qt::WindowStates state;
        int stored;
    } cases[] = {
        {"maximised", Qt::WindowMaximized, 2},
        {"minimised", Qt::WindowMinimized, 1},
        {"minimised from maximised", Qt::WindowMinimized | Qt::WindowMaximized, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own window name, so values from an earlier case cannot pass the
        // checks for missing values.
        const QString name = QStringLiteral("frm") + QLatin1String(c.name);
        QWidget window;
        window.resize(700, 500);
        window.move(100, 50);
        window.setWindowState(c.state);
        SaveWindowPosition(store, context, name, window);
        SaveWindowSize(store, context, name, window);
        // Maximised stores 2 and minimised stores 1. A window both minimised and maximised counts
        // as minimised, and none of the four geometry values is written.
        EXPECT_EQ(read(name + u"WindowState"), StoreValue::fromNumber(c.stored));
        EXPECT_TRUE(read(name + u"Top").isMissing());
        EXPECT_TRUE(read(name + u"Left").isMissing());
        EXPECT_TRUE(read(name + u"Width").isMissing());
        EXPECT_TRUE(read(name + u"Height").isMissing());
    }
}

TEST_F(WindowPlacementTest, RestoredSizeIsAtLeastTheMinimum)
{
    const struct
    {
        const char *name;
        std::optional<int> width; // pixels; unset = never stored
        std::optional<int> height;
        std::optional<int> state;
        QSize expected;
        bool maximised;
    } cases[] = {
        {"never stored", {}, {}, {}, QSize(640, 480), false},
        {"500 wide", 500, 600, 0, QSize(640, 600), false},
        {"too low", 800, 300, 0, QSize(800, 480), false},
        {"larger than the minimum", 1000, 700, 0, QSize(1000, 700), false},
        {"maximised", 900, 650, 2, QSize(900, 650), true},
        {"minimised is not restored", 900, 650, 1, QSize(900, 650), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("frm") + QLatin1String(c.name);
        // The minimum of 640 x 480 applies to each side on its own: 500 x 600 becomes 640 x 600
        // and 800 x 300 becomes 800 x 480. State 2 maximises the window. State 1 is ignored, so
        // the window never opens minimised.
        if (c.width)
            write(name + u"Width", *c.width * 15);
        if (c.height)
            write(name + u"Height", *c.height * 15);
        if (c.state)
            write(name + u"WindowState", *c.state);
        QWidget window;
        RestoreWindowSize(store, context, name, window, 640, 480);
        EXPECT_EQ(window.size(), c.expected);
        EXPECT_EQ(window.isMaximized(), c.maximised);
        EXPECT_FALSE(window.isMinimized());
    }
}

TEST_F(WindowPlacementTest, RestoredPositionStaysInsideTheScreen)
{
    const struct
    {
        const char *name;
        std::optional<QPoint> stored; // left, top in pixels; unset = never stored
        QSize size;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"inside", QPoint(100, 60), QSize(640, 480), kScreen, QPoint(100, 60)},
        {"never stored is centred", {}, QSize(640, 480), kScreen, QPoint(192, 144)},
        {"top 0 is centred", QPoint(100, 0), QSize(640, 480), kScreen, QPoint(192, 144)},
        {"off the left and top", QPoint(-200, -30), QSize(640, 480), kScreen, QPoint(0, 0)},
        {"off the right and bottom", QPoint(900, 700), QSize(640, 480), kScreen, QPoint(384, 288)},
        {"larger than the screen keeps its far side", QPoint(300, 200), QSize(1200, 900), kScreen,
         QPoint(300, 200)},
        {"larger than the screen, off the left", QPoint(-50, 200), QSize(1200, 900), kScreen,
         QPoint(0, 200)},
        {"below a top panel", QPoint(100, 10), QSize(640, 480), QRect(0, 32, 1024, 736),
         QPoint(100, 32)},
        {"on a second screen", QPoint(2500, 100), QSize(640, 480), QRect(1024, 0, 1280, 1024),
         QPoint(1664, 100)},
        {"centred on a second screen",
         {},
         QSize(640, 480),
         QRect(1024, 0, 1280, 1024),
         QPoint(1344, 272)},
        // The minimum size on a small (or scaled) screen: centring would push it off the top.
        {"centred but larger than the screen",
         {},
         QSize(640, 480),
         QRect(0, 0, 512, 384),
         QPoint(0, 0)},
        {"centred, larger, below a top panel",
         {},
         QSize(640, 480),
         QRect(0, 24, 512, 360),
         QPoint(0, 24)},
    };
    // A window never stored, or stored with top 0, is centred: (1024 - 640) / 2 = 192 and (768 -
    // 480) / 2 = 144. Off the right it is pulled back to 1024 - 640 = 384. On the second screen,
    // 2500 becomes 1024 + 1280 - 640 = 1664. A window larger than the area is only pushed to the
    // area's left or top edge. So 300, 200 stays put, and a centred 640 x 480 on a 512 x 384 area
    // lands at 0, 0 rather than -64, -48.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("frm") + QLatin1String(c.name);
        if (c.stored) {
            write(name + u"Left", c.stored->x() * 15);
            write(name + u"Top", c.stored->y() * 15);
        }
        QWidget window;
        window.resize(c.size);
        // The available rectangle is passed in, so other screens and top panels can be tested
        // without real ones.
        RestoreWindowPosition(store, context, name, window, c.available);
        EXPECT_EQ(window.pos(), c.expected);
    }
}

TEST_F(WindowPlacementTest, WindowNotNormalIsNotMoved)
{
    write(QStringLiteral("frmMainLeft"), 1500);
    write(QStringLiteral("frmMainTop"), 1500);
    QWidget window;
    window.resize(640, 480);
    window.move(7, 9);
    // A maximised window keeps its current position even though Left and Top are stored.
    window.setWindowState(Qt::WindowMaximized);
    RestoreWindowPosition(store, context, QStringLiteral("frmMain"), window, kScreen);
    EXPECT_EQ(window.pos(), QPoint(7, 9));
}

TEST_F(WindowPlacementTest, TwipsFollowTheScreensLogicalDpi)
{
    // 120 dots per inch across, 144 down: 12 and 10 twips per pixel.
    PlacementScreen screen(kScreen);
    // With ratios 12 and 10, left is 100 x 12 = 1200, top is 50 x 10 = 500, width is 8400 and
    // height is 5000. Restoring divides by the same ratios, so the geometry comes back exactly.
    screen.twipsPerPixelX = 12;
    screen.twipsPerPixelY = 10;
    QWidget saved;
    saved.resize(700, 500);
    saved.move(100, 50);
    SaveWindowPosition(store, context, QStringLiteral("frmMain"), saved, screen);
    SaveWindowSize(store, context, QStringLiteral("frmMain"), saved, screen);
    EXPECT_EQ(read(QStringLiteral("frmMainLeft")), StoreValue::fromNumber(1200));
    EXPECT_EQ(read(QStringLiteral("frmMainTop")), StoreValue::fromNumber(500));
    EXPECT_EQ(read(QStringLiteral("frmMainWidth")), StoreValue::fromNumber(8400));
    EXPECT_EQ(read(QStringLiteral("frmMainHeight")), StoreValue::fromNumber(5000));

    QWidget restored;
    RestoreWindowSize(store, context, QStringLiteral("frmMain"), restored, 640, 480, screen);
    // The PlacementScreen is passed instead of a bare rectangle, so the same ratios convert the
    // values back.
    RestoreWindowPosition(store, context, QStringLiteral("frmMain"), restored, screen);
    EXPECT_EQ(restored.geometry(), QRect(100, 50, 700, 500));
}

// A framed window on the screen: the inner area is what is saved and what comes back, so the
// frame cannot make it creep from one opening to the next.
TEST_F(WindowPlacementTest, AFramedWindowReopensExactlyWhereItWasClosed)
{
    const QRect inner(300, 200, 400, 300);
    for (int opening = 0; opening < 10; ++opening) {
        SCOPED_TRACE(opening);
        QWidget window;
        window.resize(inner.size());
        // A real shown window is needed here so that a window manager can add a frame. Each of the
        // ten openings creates a new widget.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The first opening sets the inner geometry directly. Later openings get it only from what
        // the previous one stored.
        if (opening == 0) {
            window.setGeometry(inner);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() == inner; }));
            // What is stored must not depend on the frame (a window manager's arrives late).
            if (!QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 2000))
                GTEST_SKIP() << "windows have no frame here";
        } else {
            RestoreWindowPosition(store, context, QStringLiteral("frmAddSite"), window);
        }
        // The inner geometry must match every time. The stored values must stay 4500 and 3000, the
        // inner origin in twips, and must not drift by the frame's size.
        EXPECT_EQ(window.geometry(), inner);
        SaveWindowPosition(store, context, QStringLiteral("frmAddSite"), window);
        EXPECT_EQ(read(QStringLiteral("frmAddSiteLeft")), StoreValue::fromNumber(300 * 15));
        EXPECT_EQ(read(QStringLiteral("frmAddSiteTop")), StoreValue::fromNumber(200 * 15));
    }
}

TEST_F(WindowPlacementTest, PlacementRoundTrips)
{
    QWidget saved;
    saved.resize(812, 611);
    saved.move(123, 45);
    // 123 and 45 px become 1845 and 675 twips, exact multiples of 15, so the restored position and
    // size equal the saved ones.
    SaveWindowPosition(store, context, QStringLiteral("frmMain"), saved);
    SaveWindowSize(store, context, QStringLiteral("frmMain"), saved);

    QWidget restored;
    RestoreWindowSize(store, context, QStringLiteral("frmMain"), restored, 640, 480);
    RestoreWindowPosition(store, context, QStringLiteral("frmMain"), restored, kScreen);
    EXPECT_EQ(restored.size(), QSize(812, 611));
    EXPECT_EQ(restored.pos(), QPoint(123, 45));
    EXPECT_FALSE(restored.isMaximized());
}

} // namespace
} // namespace brindle
