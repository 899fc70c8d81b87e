/*
 * Tests the main window's pane layout and how splitter positions are stored. LayoutPanes takes a
 * PaneLayoutInput and returns twip positions for the two splitter bars and a pixel rectangle for
 * every pane. The input holds the client size, an optional outer height, the stored splitter
 * positions and which of the log and progress bars show. The expectations here use 15 twips per
 * pixel. horizontalSplitterPosition turns a bar top back into the value kept in the SettingsStore,
 * so the next layout gives the same bar.
 */
#include "ui/window_layout.h"

#include "core/app_context.h"
#include "core/settings_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brindle {
namespace {

// Bottom as y + height, one past the last row. A pane ending at a bar then compares equal to the
// bar's top; QRect::bottom() would be one less.
int bottomEdge(const QRect &rect)
{
    return rect.y() + rect.height();
}

// Right side as x + width, so a tree panel that reaches the vertical bar compares equal to the
// bar's left edge.
int rightEdge(const QRect &rect)
{
    return rect.x() + rect.width();
}

// An 800 x 600 client area without a frame: 12000 x 9000 twips, status bar 300 twips.
PaneLayoutInput standardWindow()
{
    PaneLayoutInput input;
    input.client = QSize(800, 600);
    // The vertical splitter is 2655 twips, which is 177 px. The horizontal one is 0, a value the
    // tests below expect to fall back to the default.
    input.splitters = {2655, 0};
    return input;
}

TEST(WindowLayoutTest, FirstRunPlacesEveryPane)
{
    PaneLayoutInput input = standardWindow();
    input.splitters = {0, 0}; // nothing stored yet
    const PaneLayout layout = LayoutPanes(input);

    EXPECT_EQ(layout.verticalBarLeft, 2655);
    EXPECT_EQ(layout.horizontalBarTop, 9000 - 300 - 1200); // 80 px above the status bar
    EXPECT_TRUE(layout.horizontalBarVisible);

    // Bars are 5 px thick and the outer margin is 5 px. Each inner control sits 2 px inside its
    // panel, so the 172 px tree panel holds a 168 px tree. The page side starts after the bar at
    // 182 and ends at 800 - 5 = 795, which makes it 613 px wide.
    EXPECT_EQ(layout.horizontalBar, QRect(5, 500, 790, 5));
    EXPECT_EQ(layout.verticalBar, QRect(177, 5, 5, 495));
    EXPECT_EQ(layout.treePanel, QRect(5, 5, 172, 495));
    EXPECT_EQ(layout.tree, QRect(7, 7, 168, 491));
    // The title panel is 76 px high. The browser panel starts at 84 and ends at the bar: 84 + 416
    // = 500.
    EXPECT_EQ(layout.titlePanel, QRect(182, 5, 613, 76));
    EXPECT_EQ(layout.titlePicture, QRect(184, 7, 609, 72));
    EXPECT_EQ(layout.browserPanel, QRect(182, 84, 613, 416));
    EXPECT_EQ(layout.browser, QRect(184, 86, 609, 412));
    EXPECT_EQ(layout.browserLeftStrip, QRect(184, 86, 2, 412));
    EXPECT_EQ(layout.browserTopStrip, QRect(184, 86, 609, 2));
    // The log panel runs from the bar's bottom at 505 down to 577 px. That is 8660 twips, 40 twips
    // above the status bar.
    EXPECT_EQ(layout.logPanel, QRect(5, 505, 790, 72));
    EXPECT_EQ(layout.logList, QRect(7, 507, 786, 68));
    // A progress bar that is not shown gets a null rectangle, not one that is placed but empty.
    EXPECT_TRUE(layout.downloadProgress.isNull());
    EXPECT_TRUE(layout.webProgress.isNull());
}

TEST(WindowLayoutTest, LogAndProgressBarsShownOrHidden)
{
    struct Case
    {
        const char *name;
        bool logShown;
        bool downloadProgress;
        bool webProgress;
        int panesBottom;   // where the vertical bar, the tree side and the page side end
        int treeBottom;    // the tree panel's bottom
        int browserBottom; // the browser panel's bottom
        int progressTop;   // of whichever progress bars are shown: 81 twips below their panel
    };
    // With the log: the panes end at the horizontal bar's top (500 px). Without it they end g
    // (40 twips) above the status bar: 9000 - 300 - 40 = 8660 twips = 577 px.
    const Case cases[] = {
        {"log, no bars", true, false, false, 500, 500, 500, 0},
        {"log, download bar", true, true, false, 500, 481, 500, 487},
        {"log, web bar", true, false, true, 500, 500, 481, 487},
        {"log, both bars", true, true, true, 500, 481, 481, 487},
        {"no log, no bars", false, false, false, 577, 577, 577, 0},
        {"no log, both bars", false, true, true, 577, 559, 559, 564},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaneLayoutInput input = standardWindow();
        input.logShown = c.logShown;
        input.downloadProgressShown = c.downloadProgress;
        input.webProgressShown = c.webProgress;
        const PaneLayout layout = LayoutPanes(input);

        EXPECT_EQ(layout.horizontalBarVisible, c.logShown);
        EXPECT_EQ(bottomEdge(layout.verticalBar), c.panesBottom);
        EXPECT_EQ(bottomEdge(layout.treePanel), c.treeBottom);
        EXPECT_EQ(bottomEdge(layout.browserPanel), c.browserBottom);
        // The title bar never moves.
        EXPECT_EQ(layout.titlePanel, QRect(182, 5, 613, 76));

        // For "log, download bar" the panes end at 7500 twips. The bar starts 200 twips higher at
        // 7300, rounded to 487 px. The tree panel ends 81 twips above that, at 7219 (481 px).
        // Without the log the same steps from 8660 give 564 and 559.
        if (c.downloadProgress) {
            // Below the tree panel, 200 twips high, ending level with the bar.
            EXPECT_EQ(layout.downloadProgress.left(), layout.treePanel.left());
            EXPECT_EQ(layout.downloadProgress.width(), layout.treePanel.width());
            EXPECT_EQ(layout.downloadProgress.top(), c.progressTop);
            EXPECT_EQ(bottomEdge(layout.downloadProgress), c.panesBottom);
        } else {
            EXPECT_TRUE(layout.downloadProgress.isNull());
        }
        if (c.webProgress) {
            EXPECT_EQ(layout.webProgress.left(), layout.browserPanel.left());
            EXPECT_EQ(layout.webProgress.width(), layout.browserPanel.width());
            EXPECT_EQ(layout.webProgress.top(), c.progressTop);
            EXPECT_EQ(bottomEdge(layout.webProgress), c.panesBottom);
        } else {
            EXPECT_TRUE(layout.webProgress.isNull());
        }

        // The log pane is placed either way: hidden, its bar sits b above the status bar.
        const int expectedBarTop = c.logShown ? 7500 : 9000 - 300 - 81;
        EXPECT_EQ(layout.horizontalBarTop, expectedBarTop);
        // The log panel always starts at the horizontal bar's bottom edge, whether or not the log
        // is shown.
        EXPECT_EQ(layout.logPanel.top(), bottomEdge(layout.horizontalBar));
    }
}

TEST(WindowLayoutTest, StoredHorizontalPositionIsKeptWithinItsLimits)
{
    struct Case
    {
        const char *name;
        int stored;
        int expectedTop; // twips, in a 600 px client inside a 630 px frame
    };
    // top = outer height - status bar - Clamp(stored, 80 px, client height - 80 px)
    const Case cases[] = {
        {"inside the limits", 1500, 9450 - 300 - 1500},
        {"at the lower limit", 1200, 9450 - 300 - 1200},
        {"below the lower limit", 500, 9450 - 300 - 1200},
        {"at the upper limit", 7800, 9450 - 300 - 7800},
        {"beyond the upper limit", 20000, 9450 - 300 - 7800},
        {"not set", 0, 9000 - 300 - 1200},
        {"negative", -40, 9000 - 300 - 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaneLayoutInput input = standardWindow();
        // A stored value is measured from the outer height: 630 px is 9450 twips. A stored 500 is
        // clamped up to 1200, giving 9450 - 300 - 1200 = 7950. A stored value of zero or less
        // instead gives the default measured from the 9000-twip client, which is 7500.
        input.outerHeight = 630;
        input.splitters.horizontal = c.stored;
        const PaneLayout layout = LayoutPanes(input);
        EXPECT_EQ(layout.horizontalBarTop, c.expectedTop);
        // The pixel bar must be the rounded twip top, and the vertical bar must end on it.
        EXPECT_EQ(layout.horizontalBar.top(), twipsToPixels(c.expectedTop));
        EXPECT_EQ(bottomEdge(layout.verticalBar), layout.horizontalBar.top());
    }
}

TEST(WindowLayoutTest, ResizingKeepsTheLogHeight)
{
    PaneLayoutInput input = standardWindow();
    input.outerHeight = 630;
    input.splitters.horizontal = 1500;
    const PaneLayout before = LayoutPanes(input);
    // The stored value is what the bar's top gives back.
    EXPECT_EQ(horizontalSplitterPosition(input, before.horizontalBarTop), 1500);

    // Growing the window by 100 px moves the bar down by the same amount. It goes from 7650 twips
    // (510 px) to 9150 twips (610 px), so it stays 120 px above the outer bottom and the log panel
    // keeps its height.
    input.client = QSize(1000, 700);
    input.outerHeight = 730;
    const PaneLayout after = LayoutPanes(input);
    EXPECT_EQ(630 - before.horizontalBar.top(), 120);
    EXPECT_EQ(730 - after.horizontalBar.top(), 120);
    EXPECT_EQ(after.logPanel.height(), before.logPanel.height());
}

TEST(WindowLayoutTest, VerticalPositionAtAndBeyondTheWindow)
{
    struct Case
    {
        const char *name;
        int stored;
        int expectedLeft;
        int expectedTitleWidth;
    };
    // Zero and negative values fall back to 2655. With 4500 the bar covers 300 to 305 px, leaving
    // the page side 795 - 305 = 490 px. At or beyond the right edge the bar stays where it was
    // stored, and the page side clamps to zero width.
    const Case cases[] = {
        {"default for zero", 0, 2655, 613},
        {"default for negative", -15, 2655, 613},
        {"wider tree", 4500, 4500, 490},            // page from 4581 to 11919 twips
        {"bar at the right edge", 12000, 12000, 0}, // page clamped to nothing
        {"bar beyond the window", 15000, 15000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaneLayoutInput input = standardWindow();
        input.splitters.vertical = c.stored;
        const PaneLayout layout = LayoutPanes(input);
        EXPECT_EQ(layout.verticalBarLeft, c.expectedLeft);
        EXPECT_EQ(layout.verticalBar.left(), twipsToPixels(c.expectedLeft));
        EXPECT_EQ(layout.titlePanel.width(), c.expectedTitleWidth);
        EXPECT_EQ(layout.browserPanel.width(), c.expectedTitleWidth);
        EXPECT_GE(layout.browser.width(), 0);
        // The tree reaches the bar; the page starts right after it.
        EXPECT_EQ(rightEdge(layout.treePanel), layout.verticalBar.left());
        EXPECT_EQ(layout.titlePanel.left(), rightEdge(layout.verticalBar));
    }
}

TEST(WindowLayoutTest, TinyWindowGivesEmptyPanesNotNegativeOnes)
{
    // This is the default input with an 8 x 8 client. The margins, bars and insets need more space
    // than that, so every derived size must clamp at zero. The log panel, 5 px in from each side,
    // is left with no width.
    PaneLayoutInput input;
    input.client = QSize(8, 8);
    input.downloadProgressShown = true;
    input.webProgressShown = true;
    const PaneLayout layout = LayoutPanes(input);
    const QRect rects[] = {layout.horizontalBar, layout.verticalBar,     layout.treePanel,
                           layout.tree,          layout.titlePanel,      layout.browserPanel,
                           layout.browser,       layout.logPanel,        layout.logList,
                           layout.webProgress,   layout.downloadProgress};
    for (const QRect &rect : rects) {
        EXPECT_GE(rect.width(), 0);
        EXPECT_GE(rect.height(), 0);
    }
    EXPECT_EQ(layout.logPanel.width(), 0);
}

TEST(WindowLayoutTest, DragLimitsAreExclusive)
{
    // splitterDragLimits takes only the client size. Both checks are strict at each end, so a drag
    // landing exactly on a limit is refused. The horizontal top limit of 1350 twips is 90 px.
    const SplitterDragLimits limits = splitterDragLimits(QSize(800, 600));
    struct Case
    {
        const char *name;
        bool vertical;
        int position;
        bool accepted;
    };
    // Vertical: more than 2655 from either side (12000 - 81 - 2655 = 9264). Horizontal: below
    // 90 px and more than b + 80 px above the bottom (9000 - 81 - 1200 = 7719).
    const Case cases[] = {
        {"vertical at the left limit", true, 2655, false},
        {"vertical just inside on the left", true, 2656, true},
        {"vertical just inside on the right", true, 9263, true},
        {"vertical at the right limit", true, 9264, false},
        {"vertical beyond the right limit", true, 11000, false},
        {"horizontal at the top limit", false, 1350, false},
        {"horizontal just below the top limit", false, 1351, true},
        {"horizontal just above the bottom limit", false, 7718, true},
        {"horizontal at the bottom limit", false, 7719, false},
        {"horizontal above the window", false, -30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.vertical ? limits.acceptsVerticalLeft(c.position)
                             : limits.acceptsHorizontalTop(c.position),
                  c.accepted);
    }
}

TEST(WindowLayoutTest, DraggedHorizontalBarMovesThePanesAroundIt)
{
    PaneLayoutInput input = standardWindow();
    // LayoutPanesWithHorizontalTop places the bar at a given twip top, as during a drag, instead
    // of working it out from the stored splitter.
    const PaneLayout layout = LayoutPanesWithHorizontalTop(input, 3000); // 200 px
    EXPECT_EQ(layout.horizontalBarTop, 3000);
    EXPECT_EQ(layout.horizontalBar.top(), 200);
    EXPECT_EQ(bottomEdge(layout.verticalBar), 200);
    EXPECT_EQ(bottomEdge(layout.treePanel), 200);
    EXPECT_EQ(bottomEdge(layout.browserPanel), 200);
    // 3000 + 81 = 3081 twips rounds to 205 px. The log panel's bottom does not follow the bar.
    EXPECT_EQ(layout.logPanel.top(), 205);       // 3081 twips
    EXPECT_EQ(bottomEdge(layout.logPanel), 577); // still g above the status bar
    // What mouse-up stores: the distance of the bar's top from the window's bottom.
    EXPECT_EQ(horizontalSplitterPosition(input, 3000), 9000 - 300 - 3000);
}

TEST(WindowLayoutTest, GripIsCentredInItsBar)
{
    // centredIn offsets by half the spare space, using integer division. (5 - 3) / 2 = 1 gives 178
    // and (495 - 21) / 2 = 237 gives 242. (790 - 21) / 2 drops the half pixel, giving 5 + 384 =
    // 389.
    EXPECT_EQ(centredIn(QRect(177, 5, 5, 495), QSize(3, 21)), QRect(178, 242, 3, 21));
    EXPECT_EQ(centredIn(QRect(5, 500, 790, 5), QSize(21, 3)), QRect(389, 501, 21, 3));
}

TEST(WindowLayoutTest, TwipsRoundToTheNearestPixel)
{
    const struct
    {
        int twips;
        int pixels;
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {81, 5}, {2655, 177}, {-7, 0}, {-8, -1}, {-81, -5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.twips);
        EXPECT_EQ(twipsToPixels(c.twips), c.pixels);
    }
}

class SplitterStoreTest : public ::testing::Test
{
protected:
    // Called after any setup writes. In the round-trip test, a Multi User flag written first makes
    // the context pick the CurrentUser hive.
    AppContext makeContext() { return fillAppContext(store, home.path()); }

    StoreValue read(Hive hive, const QString &name)
    {
        // Reads under the fixed key in the given hive, not through the context, so a test can
        // check which hive a value went to.
        return store.GetValue(hive, QStringLiteral("Software\\Brindle"), name);
    }

    QTemporaryDir home;
    // Both hives are in-memory stores, made fresh for each test, so values never carry over from
    // one test to another.
    SettingsStore store{SettingsStore::inMemory(), SettingsStore::inMemory()};
};

TEST_F(SplitterStoreTest, MissingVerticalPositionIsStoredAsTheDefault)
{
    ASSERT_TRUE(home.isValid());
    const AppContext context = makeContext();
    // Reading supplies the 2655 default for the vertical splitter and also writes it into the
    // LocalMachine hive. The missing horizontal value reads as 0 and is not written.
    const SplitterPositions positions = readSplitterPositions(store, context);
    EXPECT_EQ(positions.vertical, 2655);
    EXPECT_EQ(positions.horizontal, 0);
    EXPECT_EQ(read(Hive::LocalMachine, QStringLiteral("V Splitter Position")),
              StoreValue::fromNumber(2655));
    EXPECT_TRUE(read(Hive::LocalMachine, QStringLiteral("H Splitter Position")).isMissing());

    // After a negative position is stored, the vertical value reads back as the default 2655.
    storeVerticalSplitterPosition(store, context, -5);
    EXPECT_EQ(readSplitterPositions(store, context).vertical, 2655);
}

TEST_F(SplitterStoreTest, PositionsRoundTripInTheActiveHive)
{
    ASSERT_TRUE(home.isValid());
    store.CreateKey(Hive::LocalMachine, QStringLiteral("Software\\Brindle"));
    // Multi User set to 1 under LocalMachine makes the context use the CurrentUser hive, as the
    // assertion below checks.
    store.SetValue(Hive::LocalMachine, QStringLiteral("Software\\Brindle"),
                   QStringLiteral("Multi User"), 1, TypeNumber);
    const AppContext context = makeContext();
    ASSERT_EQ(context.hive, Hive::CurrentUser);

    storeVerticalSplitterPosition(store, context, 4005);
    storeHorizontalSplitterPosition(store, context, 1800);
    const SplitterPositions positions = readSplitterPositions(store, context);
    EXPECT_EQ(positions.vertical, 4005);
    EXPECT_EQ(positions.horizontal, 1800);
    EXPECT_EQ(read(Hive::CurrentUser, QStringLiteral("H Splitter Position")),
              StoreValue::fromNumber(1800));
    // Nothing was written to LocalMachine, not even the vertical default.
    EXPECT_TRUE(read(Hive::LocalMachine, QStringLiteral("V Splitter Position")).isMissing());
}

} // namespace
} // namespace brindle
