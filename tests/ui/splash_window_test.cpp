/*
 * Checks the splash window shown while the program loads. It checks the tab titled with the
 * program name and version, and the placement of the picture and the progress bar. The progress
 * bar starts from a group and subscription count and does not pass its maximum. A one-second timer
 * closes the window on its third tick, and the count starts again at each showing. A click on any
 * part closes it at once. Each showing copies the page's window colour into the context as red +
 * 256·green + 65536·blue.
 */
#include "ui/splash_window.h"

#include "core/app_context.h"

#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace brindle {
namespace {

// The tab title is these two texts joined by a space.
AppContext splashContext()
{
    AppContext context;
    context.programName = QStringLiteral("Brindle");
    context.versionText = QStringLiteral("v0.1 build 0001");
    return context;
}

TEST(SplashWindowTest, ShowsNameVersionAndPicture)
{
    AppContext context = splashContext();
    SplashWindow splash(context);
    splash.show();

    EXPECT_EQ(splash.windowType(), Qt::SplashScreen); // no task bar entry
    EXPECT_EQ(splash.size(), QSize(265, 225));
    ASSERT_EQ(splash.tabs()->count(), 1);
    EXPECT_EQ(splash.tabs()->tabText(0), QStringLiteral("Brindle v0.1 build 0001"));

    const QLabel *picture = splash.picture();
    ASSERT_FALSE(picture->pixmap().isNull()) << "the artwork did not load";
    EXPECT_EQ(picture->size(), picture->pixmap().size());

    // The picture centred across the page; the bar as wide as the picture, level with it and
    // centred in the space below it.
    const QWidget *page = splash.tabPage();
    const QRect pic = picture->geometry();
    const QRect bar = splash.progressBar()->geometry();
    // QRect's right() is left + width - 1, so width - right - 1 is the right margin. It must equal
    // the left margin within a pixel.
    EXPECT_LE(qAbs(pic.left() - (page->width() - pic.right() - 1)), 1);
    EXPECT_EQ(bar.left(), pic.left());
    EXPECT_EQ(bar.width(), pic.width());
    EXPECT_GT(bar.top(), pic.bottom());
    // The gap between picture and bar must equal the gap below the bar, within a pixel.
    EXPECT_LE(qAbs((bar.top() - pic.bottom() - 1) - (page->height() - bar.bottom() - 1)), 1);
}

TEST(SplashWindowTest, ProgressStopsAtItsMaximum)
{
    // The expected maxima, with at least 2 even when there is nothing to load. For example, 3
    // groups and 4 subscriptions give 14.
    const struct
    {
        int groups;
        int subscriptions;
        int maximum;
    } cases[] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {3, 4, 14}};
    AppContext context = splashContext();
    SplashWindow splash(context);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " groups, " << c.subscriptions << " subs");
        EXPECT_EQ(SplashWindow::progressMaximumFor(c.groups, c.subscriptions), c.maximum);
        // A step taken before startProgress shows that starting resets the value to 0.
        splash.advance(); // a step already made: starting again puts the bar back to 0
        splash.startProgress(c.groups, c.subscriptions);
        EXPECT_EQ(splash.progressBar()->maximum(), c.maximum);
        EXPECT_EQ(splash.progressBar()->value(), 0);

        for (int step = 1; step <= c.maximum; ++step)
            splash.advance();
        EXPECT_EQ(splash.progressBar()->value(), c.maximum);
        // Steps past the maximum leave the value at the maximum.
        splash.advance();
        splash.advance();
        EXPECT_EQ(splash.progressBar()->value(), c.maximum);
    }
}

TEST(SplashWindowTest, ClosesOnTheThirdTickAndEachShowingCountsAgain)
{
    AppContext context = splashContext();
    SplashWindow splash(context);
    splash.show();
    EXPECT_TRUE(splash.closeTimer().isActive());
    EXPECT_EQ(splash.closeTimer().interval(), 1000);

    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        EXPECT_EQ(splash.tickCount(), 0);
        // The ticks are called directly instead of waiting a second for each.
        splash.closeTimerTick();
        splash.closeTimerTick();
        EXPECT_TRUE(splash.isVisible());
        splash.closeTimerTick();
        EXPECT_FALSE(splash.isVisible());
        EXPECT_FALSE(splash.closeTimer().isActive());
        // Showing again must reset the tick count to 0, which the loop's next pass checks.
        splash.show(); // a second showing, as after a change of storage
    }
}

TEST(SplashWindowTest, ClickClosesAtOnce)
{
    enum Target
    {
        Picture,
        Tab,
        Page,
        Bar
    };
    const struct
    {
        const char *name;
        Target target;
    } cases[] = {{"picture", Picture}, {"tab", Tab}, {"page", Page}, {"progress bar", Bar}};
    // Each case gets a fresh, visible splash, so one click's close does not carry into the next
    // case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppContext context = splashContext();
        SplashWindow splash(context);
        splash.show();
        ASSERT_TRUE(splash.isVisible());
        switch (c.target) {
        case Picture:
            QTest::mouseClick(splash.picture(), Qt::LeftButton);
            break;
        case Tab:
            QTest::mouseClick(splash.tabs()->tabBar(), Qt::LeftButton, {},
                              splash.tabs()->tabBar()->tabRect(0).center());
            break;
        case Page:
            QTest::mouseClick(splash.tabPage(), Qt::LeftButton, {}, QPoint(2, 2));
            break;
        case Bar:
            QTest::mouseClick(splash.progressBar(), Qt::LeftButton);
            break;
        }
        EXPECT_FALSE(splash.isVisible());
        EXPECT_FALSE(splash.closeTimer().isActive());
    }
}

TEST(SplashWindowTest, EachShowingStoresTheTabPageColour)
{
    AppContext context = splashContext();
    SplashWindow splash(context);
    QPalette palette = splash.palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    splash.setPalette(palette);
    splash.show();
    // 12 + 8704 + 3670016 gives 3678732.
    EXPECT_EQ(context.panelColour, 12 + 256 * 34 + 65536 * 56);

    splash.close();
    palette.setColor(QPalette::Window, QColor(200, 100, 50));
    splash.setPalette(palette);
    // The colour is read again when the window is shown, so a change made between showings is
    // stored: 200 + 25600 + 3276800 gives 3302600.
    splash.show();
    EXPECT_EQ(context.panelColour, 200 + 256 * 100 + 65536 * 50);
}

} // namespace
} // namespace brindle
