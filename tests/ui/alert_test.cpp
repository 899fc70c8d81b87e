/*
 * Tests the alert popups at three levels: the slot allocator and the placement and slide
 * arithmetic as plain functions, then AlertCenter with its AlertWindow instances through a fixture
 * that reports a fixed screen area at 15 twips per pixel and counts restore calls, and last the
 * choice between own windows and desktop notifications. The fixture tests drive each animation by
 * calling tmrAlert_Timer directly instead of waiting on the timer, so nothing depends on real
 * time. Placement works in twips relative to the work area, and alertRectInPixels turns a frame
 * into pixels placed within that area.
 */
#include "ui/alert_center.h"
#include "ui/alert_placement.h"
#include "ui/alert_window.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// Full alert height in pixels, which is also the step by which stacked alerts stand above one
// another.
constexpr int kAlertHeight = AlertWindow::kStripHeightPixels + AlertWindow::kBodyHeightPixels;

// The window's pixel sizes in twips at 15 twips per pixel, the rate twipsPerPixel gives for 96
// dots per inch.
AlertSizes sizesInTwips()
{
    AlertSizes sizes;
    sizes.stripHeight = AlertWindow::kStripHeightPixels * 15;
    sizes.bodyHeight = AlertWindow::kBodyHeightPixels * 15;
    sizes.bodyWidth = AlertWindow::kWidthPixels * 15;
    return sizes;
}

// Slots run from 1 to kCount and take hands out the lowest free one; 0 means none was free.
TEST(AlertSlots, TakesTheLowestFreeSlotAndZeroWhenAllAreTaken)
{
    AlertSlots positions;
    EXPECT_EQ(positions.take(), 1);
    EXPECT_EQ(positions.take(), 2);
    EXPECT_EQ(positions.take(), 3);
    positions.release(2);
    EXPECT_FALSE(positions.isTaken(2));
    EXPECT_EQ(positions.take(), 2);
    for (int slot = 4; slot <= AlertSlots::kCount; ++slot)
        ASSERT_EQ(positions.take(), slot);
    EXPECT_EQ(positions.take(), 0);
    positions.release(0); // frees nothing
    // Still 0, because every numbered slot is taken.
    EXPECT_EQ(positions.take(), 0);
    // Releasing slot 100 makes it the only free slot, so it is the one taken next.
    positions.release(100);
    EXPECT_EQ(positions.take(), 100);
}

// Positions cycle through the rows that fit: with 4 rows, slot s gets ((s - 1) mod 4) + 1, so
// slots 5 and 9 both land at position 1 and slot 8 at position 4, while slot 0 keeps position 0.
TEST(AlertPlacement, StacksUpwardFromTheBottomRightAndWrapsBeyondOneColumn)
{
    const AlertSizes sizes = sizesInTwips();
    const int full = sizes.stripHeight + sizes.bodyHeight; // twips
    struct Case
    {
        int slot;
        int position;
    };
    // A work area that holds exactly four alerts, not at the origin of the screen.
    const QRect area(50, 30, 1000, 4 * kAlertHeight);
    for (const Case &c :
         {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{5, 1}, Case{8, 4}, Case{9, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.slot);
        AlertPlacementInput input{area, 15.0, sizes, c.slot};
        const AlertPlacement placement = placeAlert(input);
        EXPECT_EQ(placement.rows, 4);
        EXPECT_EQ(placement.position, c.position);
        EXPECT_EQ(placement.fullHeight, full);
        // The start frame's left is counted from the work area's left edge: 1000 pixels are 15000
        // twips, less the body width and the right margin; the area's x of 50 plays no part.
        EXPECT_EQ(placement.start.left, 1000 * 15 - sizes.bodyWidth - kAlertRightMargin);
        EXPECT_EQ(placement.start.height, kAlertStartHeight);
        // Once risen, position n ends n alerts above the work area's bottom.
        AlertFrame frame = placement.start;
        while (frame.height < full)
            frame = slideInStep(frame, full);
        EXPECT_EQ(frame.height, full);
        // Position 1 ends one full height above the area's bottom, so its bottom edge is the
        // area's bottom; position 0 ends with its top on that bottom.
        EXPECT_EQ(frame.top, area.height() * 15 - full * c.position);
        const QRect pixels = alertRectInPixels(frame, area, 15.0);
        // QRect's bottom() and right() are one less than the edge, hence the + 1; area.bottom()
        // already includes the area's top of 30.
        EXPECT_EQ(pixels.bottom() + 1, area.bottom() + 1 - kAlertHeight * (c.position - 1));
        // Left plus body width leaves only the margin between alert and area edge, taken here as
        // 100 twips, about 6.7 pixels, within one pixel of rounding.
        EXPECT_NEAR(pixels.right() + 1, area.right() + 1 - 100.0 / 15, 1.0);
        EXPECT_EQ(pixels.height(), kAlertHeight);
    }
}

// A 40-pixel area holds no whole alert, yet rows stays 1, so slot 7 still gets position 1.
TEST(AlertPlacement, AWorkAreaLowerThanOneAlertStillPlacesEveryAlert)
{
    AlertPlacementInput input{QRect(0, 0, 800, 40), 15.0, sizesInTwips(), 7};
    const AlertPlacement placement = placeAlert(input);
    EXPECT_EQ(placement.rows, 1);
    EXPECT_EQ(placement.position, 1);
}

// twipsPerPixel is 1440 over the dots per inch, 96 giving 15 and 120 giving 12; 0 falls back to
// the 96 dpi rate.
TEST(AlertPlacement, TwipsFollowTheLogicalDotsPerInch)
{
    EXPECT_DOUBLE_EQ(twipsPerPixel(96), 15.0);
    EXPECT_DOUBLE_EQ(twipsPerPixel(120), 12.0);
    EXPECT_DOUBLE_EQ(twipsPerPixel(0), 15.0);
    // The work area is counted in twips at the screen's own rate.
    AlertPlacementInput input{QRect(0, 0, 1000, 800), 12.0, sizesInTwips(), 1};
    const AlertPlacement placement = placeAlert(input);
    // At 12 twips per pixel the 1000-pixel width is 12000 twips, while the alert sizes stay those
    // of sizesInTwips.
    EXPECT_EQ(placement.start.left, 12000 - sizesInTwips().bodyWidth - kAlertRightMargin);
}

// A frame is left, top, width, height. A rise adds 10 to the height and takes 10 from the top, so
// the bottom edge stays put, and the last step stops at the target: 100 goes to 105, not 110.
TEST(AlertPlacement, SlidesMoveTenTwipsAStepAndTheRiseStopsAtTheFullHeight)
{
    AlertFrame frame{0, 1000, 200, 90};
    frame = slideInStep(frame, 105);
    EXPECT_EQ(frame.height, 100);
    EXPECT_EQ(frame.top, 990);
    frame = slideInStep(frame, 105);
    EXPECT_EQ(frame.height, 105);
    EXPECT_EQ(frame.top, 985);
    // At the full height a further step changes nothing.
    EXPECT_EQ(slideInStep(frame, 105).height, 105);
    // Sliding out mirrors the rise: height 105 to 95, top 985 to 995.
    frame = slideOutStep(frame);
    EXPECT_EQ(frame.height, 95);
    EXPECT_EQ(frame.top, 995);
}

// Each test gets a fresh AlertCenter on the own-window path with no notification service.
class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source reads area each time it is called, so a test that changes area before raising
        // alerts places them in the new area.
        alerts.setScreenSource([this] { return AlertScreen{area, 15.0}; });
        alerts.setRestoreHandler([this] { ++restores; });
    }
    void TearDown() override
    {
        // Closing every alert and then delivering pending deferred deletions destroys the windows
        // now, before the fixture and its AlertCenter are destroyed.
        alerts.Clear_Popups();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Relies on Raise_Alert appending the new window at the end of openAlerts.
    AlertWindow *raise(const QString &message, int seconds = 20, bool restore = false)
    {
        alerts.Raise_Alert(u"Brindle 0.1 build 1"_s, message, seconds, restore);
        AlertWindow *alert = alerts.openAlerts().last();
        return alert;
    }

    // Ticks the alert by hand; the 1000-step cap turns a rise that never finishes into a failed
    // assertion instead of an endless loop.
    static void riseFully(AlertWindow *alert)
    {
        for (int step = 0; step < 1000 && alert->phase() == AlertWindow::Phase::SlidingIn; ++step)
            alert->tmrAlert_Timer();
        ASSERT_EQ(alert->phase(), AlertWindow::Phase::Shown);
    }

    QRect area{0, 0, 1280, 1000};
    AlertCenter alerts{u"Brindle 0.1 build 1"_s, AlertPath::OwnWindows, nullptr};
    int restores = 0;
};

TEST_F(AlertTest, ThreeAlertsStandOneAboveTheOtherAndAClosedSlotIsTakenAgain)
{
    AlertWindow *first = raise(u"one"_s);
    AlertWindow *second = raise(u"two"_s);
    AlertWindow *third = raise(u"three"_s);
    EXPECT_EQ(first->slot(), 1);
    EXPECT_EQ(second->slot(), 2);
    EXPECT_EQ(third->slot(), 3);
    for (AlertWindow *alert : {first, second, third}) {
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->phase(), AlertWindow::Phase::SlidingIn);
        riseFully(alert);
    }
    // The first alert's bottom pixel is the area's bottom row, and each later one stands exactly
    // one alert height above the one before.
    EXPECT_EQ(first->geometry().bottom(), area.bottom());
    EXPECT_EQ(first->geometry().height(), kAlertHeight);
    EXPECT_EQ(second->geometry().translated(0, kAlertHeight), first->geometry());
    EXPECT_EQ(third->geometry().translated(0, kAlertHeight), second->geometry());
    EXPECT_NEAR(first->geometry().right(), area.right() - 100.0 / 15, 1.0);
    const QRect middle = second->geometry();

    // The close image closes at once, without a slide, and frees the slot.
    QTest::mouseClick(second->closeImage(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(second->phase(), AlertWindow::Phase::Closed);
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(second->timer().isActive());
    // Slot 2 is now the lowest free one, so the new alert takes it and the middle place.
    AlertWindow *fourth = raise(u"four"_s);
    EXPECT_EQ(fourth->slot(), 2);
    riseFully(fourth);
    EXPECT_EQ(fourth->geometry(), middle);
    // The closed alert has left openAlerts, leaving first, third and fourth.
    EXPECT_EQ(alerts.openAlerts().size(), 3);
}

TEST_F(AlertTest, AnAlertSlidesOutAfterItsTimeAndAZeroSecondAlertStays)
{
    AlertWindow *timed = raise(u"timed"_s, 20);
    AlertWindow *staying = raise(u"stays"_s, 0);
    // While sliding, the timer ticks every kSlideStepMs; once shown it is set to the display time,
    // 20 seconds being 20000 ms.
    EXPECT_EQ(timed->timer().interval(), AlertWindow::kSlideStepMs);
    riseFully(timed);
    riseFully(staying);
    EXPECT_TRUE(timed->timer().isActive());
    EXPECT_EQ(timed->timer().interval(), 20000);
    // No timer runs for an alert that stays.
    EXPECT_FALSE(staying->timer().isActive());

    // Bottom pixel while shown, to check that the slide-out keeps the bottom edge.
    const int bottom = timed->geometry().bottom();
    timed->tmrAlert_Timer(); // the display time is over
    EXPECT_EQ(timed->phase(), AlertWindow::Phase::SlidingOut);
    int steps = 0;
    // Each tick lowers the frame by 10 twips until the closed height; the cap of 1000 ends a slide
    // that never finishes.
    for (; steps < 1000 && timed->phase() == AlertWindow::Phase::SlidingOut; ++steps) {
        timed->tmrAlert_Timer();
        EXPECT_LE(timed->frame().height, timed->fullHeight());
    }
    EXPECT_EQ(timed->phase(), AlertWindow::Phase::Closed);
    // 10 twips a step from the full height down to 120 twips.
    EXPECT_EQ(steps, (timed->fullHeight() - kAlertClosedHeight + 9) / 10);
    // 120 twips at 15 per pixel is 8 pixels, so the top ends within 8 pixels of the old bottom.
    EXPECT_GE(timed->geometry().top(), bottom - 8); // it fell back to the bottom edge
    EXPECT_FALSE(timed->timer().isActive());
    // Finishing the slide-out frees the timed alert's slot 1.
    EXPECT_FALSE(alerts.alertSlots().isTaken(1));

    EXPECT_EQ(staying->phase(), AlertWindow::Phase::Shown);
    // A zero-second alert goes only when cleared, which also frees its slot 2.
    alerts.Clear_Popups();
    EXPECT_EQ(staying->phase(), AlertWindow::Phase::Closed);
    EXPECT_FALSE(alerts.alertSlots().isTaken(2));
}

TEST_F(AlertTest, MessageClicksRestoreAndCloseAllOrCloseOnlyTheirOwnAlert)
{
    AlertWindow *error = raise(u"error"_s, 0, false);
    AlertWindow *other = raise(u"other"_s, 0, false);
    // Clicking the message of an alert raised without restore closes just that alert and calls no
    // restore.
    QTest::mouseClick(error->messageLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(error->phase(), AlertWindow::Phase::Closed);
    EXPECT_NE(other->phase(), AlertWindow::Phase::Closed);
    EXPECT_EQ(restores, 0);

    AlertWindow *news = raise(u"news"_s, 20, true);
    EXPECT_TRUE(news->restoreOnClick());
    // With restore set, the click calls the restore handler once and closes every alert, freeing
    // all their slots.
    QTest::mouseClick(news->messageLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(alerts.openAlerts().isEmpty());
    EXPECT_EQ(other->phase(), AlertWindow::Phase::Closed);
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_FALSE(alerts.alertSlots().isTaken(slot));
}

TEST_F(AlertTest, TheFifthAlertInAWorkAreaOfFourUsesTheFirstPosition)
{
    // Five pixels beyond four alerts is no room for a fifth row, so rows stays 4.
    area = QRect(0, 0, 1024, 4 * kAlertHeight + 5);
    QList<AlertWindow *> raised;
    for (int n = 0; n < 5; ++n) {
        raised << raise(QString::number(n));
        riseFully(raised.last());
    }
    EXPECT_EQ(raised[4]->slot(), 5);
    // Slot 5 wraps to position 1 and so covers the first alert exactly.
    EXPECT_EQ(raised[4]->geometry(), raised[0]->geometry());
    EXPECT_EQ(raised[3]->geometry().top(), area.bottom() + 1 - 4 * kAlertHeight);
}

TEST_F(AlertTest, TheHundredAndFirstAlertTakesSlotZeroBelowTheFirst)
{
    // Zero seconds keeps all kCount alerts open, so every numbered slot stays taken.
    for (int n = 0; n < AlertSlots::kCount; ++n)
        raise(QString::number(n), 0);
    AlertWindow *extra = raise(u"extra"_s, 0);
    EXPECT_EQ(extra->slot(), 0);
    riseFully(extra);
    // Position 0 rises until its top is the row just below the work area.
    EXPECT_EQ(extra->geometry().top(), area.bottom() + 1);
    // Closing the extra alert removes it from openAlerts without touching the other kCount.
    extra->close();
    EXPECT_EQ(alerts.openAlerts().size(), AlertSlots::kCount);
    alerts.Clear_Popups();
    EXPECT_TRUE(alerts.openAlerts().isEmpty());
    for (int slot = 1; slot <= AlertSlots::kCount; ++slot)
        ASSERT_FALSE(alerts.alertSlots().isTaken(slot));
}

TEST_F(AlertTest, FeedTextShowsAsPlainClippedTextAndAnEmptyTitleIsReplaced)
{
    const QString markup = u"<b>Bold</b> <img src=\"/etc/passwd\">"_s;
    const QString longWord(10000, u'W');
    // An empty title and a message with markup, a line break and one word far too long for the
    // label.
    alerts.Raise_Alert(QString(), markup + u"\r\nhas "_s + longWord, 0, false);
    AlertWindow *alert = alerts.openAlerts().last();
    // The empty title is replaced by the text the AlertCenter was built with.
    EXPECT_EQ(alert->titleLabel()->text(), u"Brindle 0.1 build 1"_s);
    for (QLabel *label : {alert->titleLabel(), alert->messageLabel()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QStringList lines = alert->messageLabel()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    // Shown as plain text without the markup tags (a label taking it for markup would load
    // the picture); how much of it fits depends on the font at hand.
    EXPECT_TRUE(lines[0].startsWith(u"Bold"_s)) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(u'<')) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"has WWW"_s));
    // The long word is cut to fit, keeping the label within the body's width.
    EXPECT_LT(lines[1].size(), 200);
    EXPECT_LE(alert->messageLabel()->geometry().right(), alert->body()->width());
    // The stored message keeps the carriage return, the line feed and the whole long word; only
    // the markup tags are gone.
    EXPECT_EQ(alert->message(), u"Bold \r\nhas "_s + longWord);
}

TEST_F(AlertTest, NumericReferencesLeftInFeedTitlesShowAsTheirCharacters)
{
    // Decimal and hexadecimal numeric references both become the characters they name, in title
    // and message alike.
    alerts.Raise_Alert(u"Tom&#8217;s"_s, u"Tom&#x2019;s feed &#8212; has 2 new items"_s, 0, false);
    AlertWindow *alert = alerts.openAlerts().last();
    EXPECT_EQ(alert->titleLabel()->text(), u"Tom\u2019s"_s);
    EXPECT_EQ(alert->messageLabel()->text(), u"Tom\u2019s feed \u2014 has 2 new items"_s);
}

TEST_F(AlertTest, TheMessageIsUnderlinedUnderThePointerAndTheCloseImageTurnsHot)
{
    AlertWindow *alert = raise(u"hover"_s);
    const auto colour = [](QLabel *label) { return label->palette().color(QPalette::WindowText); };
    // Before any hover the message has the normal colour and the title its own fixed one.
    EXPECT_EQ(colour(alert->messageLabel()), AlertWindow::normalColour());
    EXPECT_EQ(colour(alert->titleLabel()), QColor(57, 77, 132));

    // No Leave events are sent: an Enter on another part of the alert alone has to undo the hover
    // state.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(alert->messageLabel(), &enter);
    EXPECT_TRUE(alert->messageLabel()->font().underline());
    EXPECT_EQ(colour(alert->messageLabel()), QColor(57, 77, 255));
    QApplication::sendEvent(alert->body(), &enter);
    EXPECT_FALSE(alert->messageLabel()->font().underline());
    EXPECT_EQ(colour(alert->messageLabel()), AlertWindow::normalColour());

    // Entering the close image makes it hot and gives it a pointing hand cursor.
    QApplication::sendEvent(alert->closeImage(), &enter);
    EXPECT_TRUE(alert->closeImageHot());
    EXPECT_EQ(alert->closeImage()->cursor().shape(), Qt::PointingHandCursor);
    QApplication::sendEvent(alert->titleLabel(), &enter);
    EXPECT_FALSE(alert->closeImageHot());
}

TEST_F(AlertTest, TheWindowIsAFramelessOnTopToolWindowThatTakesNoFocus)
{
    AlertWindow *alert = raise(u"flags"_s);
    const Qt::WindowFlags flags = alert->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    // Together these keep the alert above other windows without taking focus or activating when
    // shown.
    EXPECT_TRUE(alert->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(alert->objectName(), u"frmAlert"_s);
}

TEST_F(AlertTest, TheArtworkIsDrawnAtOneAndTwiceThePixelRatio)
{
    AlertWindow *alert = raise(u"art"_s);
    for (AlertPicture *picture : {alert->titleStrip(), alert->body(), alert->closeImage()}) {
        SCOPED_TRACE(picture->objectName().toStdString());
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = picture->pixmapAt(ratio);
            ASSERT_FALSE(pixmap.isNull());
            // The pixmap scales with the ratio, so 2.0 gives twice the widget size in each
            // direction.
            EXPECT_EQ(pixmap.size(), picture->size() * ratio);
            const QImage image = pixmap.toImage();
            // Drawn, not blank: the middle pixel is opaque.
            EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        }
    }
    // Entering the close image makes it hot, after which its pixmap differs from the 14 by 14
    // picture it had before.
    const QIcon before = alert->closeImage()->picture();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(alert->closeImage(), &enter);
    EXPECT_NE(alert->closeImage()->pixmapAt(1).toImage(),
              before.pixmap(QSize(14, 14), 1.0).toImage());
}

TEST(AlertPath, OwnWindowsWhereWindowsCanPlaceThemselves)
{
    struct Case
    {
        const char *platform;
        bool service;
        AlertPath path;
    };
    // A Wayland platform, plain or egl, uses desktop notifications only when the service is there;
    // the other platforms keep own windows.
    for (const Case &c :
         {Case{"xcb", true, AlertPath::OwnWindows}, Case{"offscreen", true, AlertPath::OwnWindows},
          Case{"wayland", true, AlertPath::DesktopNotifications},
          Case{"wayland-egl", true, AlertPath::DesktopNotifications},
          Case{"wayland", false, AlertPath::OwnWindows}}) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(chooseAlertPath(QString::fromLatin1(c.platform), c.service), c.path);
    }
    // Under the test platform the program's own choice is its own windows.
    AlertCenter center(u"Brindle"_s, u"Brindle 0.1"_s);
    EXPECT_EQ(center.path(), AlertPath::OwnWindows);
}

} // namespace
