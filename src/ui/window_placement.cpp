/*
 * Saves and restores a top-level window's position, size and state as numbers under the root key
 * of the context's hive, with pixels converted to twips through the screen's logical dots per
 * inch. PlacementScreen::of supplies the available area and the twips per pixel. Each public
 * function has one overload that takes a PlacementScreen and one that measures the window's own
 * screen. Restoring a position turns the stored inner corner into the outer corner by subtracting
 * the frame, clamps that into the area, then adds the frame back. The clamp uses the window's
 * current size, so RestoreWindowSize has to run before the position is restored for the clamp to
 * match the restored size.
 */
#include "ui/window_placement.h"

#include "core/app_context.h"
#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "ui/window_layout.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace brindle {
namespace {

// The numbers written to the WindowState value.
constexpr int kNormal = 0;
constexpr int kMinimised = 1;
constexpr int kMaximised = 2;
constexpr double kTwipsPerInch = 1440.0;

// The active and other flags are ignored, so only minimised, maximised and full-screen windows
// count as not normal.
bool isNormal(const QWidget &window)
{
    return (window.windowState() &
            (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

// Minimised is tested first, so a window that is both minimised and maximised is stored as 1, and
// a full-screen window is stored as 2 and later restored maximised.
int storedState(const QWidget &window)
{
    const Qt::WindowStates state = window.windowState();
    if (state & Qt::WindowMinimized)
        return kMinimised;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return kMaximised;
    return kNormal;
}

qint32 readNumber(SettingsStore &store, const AppContext &context, const QString &valueName)
{
    return store.GetValue(context.hive, context.rootKey, valueName).toNumber();
}

void writeNumber(SettingsStore &store, const AppContext &context, const QString &valueName,
                 int value)
{
    store.SetValue(context.hive, context.rootKey, valueName, value, TypeNumber);
}

// std::lround rounds halves away from zero: 100 px at 15 twips per pixel gives 1500, and 101 px at
// 10 twips per pixel (144 dpi) gives 1010.
int toTwips(int pixels, double twipsPerPixel)
{
    return int(std::lround(pixels * twipsPerPixel));
}

// A value saved at one resolution is rescaled on another: 1500 twips is 100 px at 15 twips per
// pixel but 150 px at 10.
int toPixels(qint32 twips, double twipsPerPixel)
{
    return int(std::lround(twips / twipsPerPixel));
}

// One axis: kept at or after the area's start and, when the window fits, inside its far side.
int keepInside(int position, int areaStart, int areaLength, int windowLength)
{
    // For an area starting at 0 that is 1000 long and a window 300 long, position 900 gives
    // Clamp(900, 0, 700), which is 700, and position -50 gives 0.
    return areaStart + Clamp(position - areaStart, 0, areaLength - windowLength);
}

// Before the window is framed, frameGeometry equals geometry, so every margin is 0 and the result
// is null.
QMargins marginsAround(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// The window's frame, or before the window manager has framed it, the frame of the window it
// belongs to: near enough to keep a dialog's title bar on the screen.
QMargins frameMargins(const QWidget &window)
{
    const QMargins own = marginsAround(window);
    // The margins of the parent's top-level window are used only when all four own margins are
    // zero and a parent exists.
    if (!own.isNull() || window.parentWidget() == nullptr)
        return own;
    return marginsAround(*window.parentWidget()->window());
}

void placeInside(SettingsStore &store, const AppContext &context, const QString &name,
                 QWidget &window, const PlacementScreen &screen)
{
    const QRect &area = screen.available;
    const QMargins frame = frameMargins(window);
    const QSize outer = window.size().grownBy(frame);
    const qint32 storedTop = readNumber(store, context, name + u"Top");
    QPoint outerTopLeft;
    // A stored top of exactly 0 twips takes this branch too, so such a window is centred rather
    // than put at the top.
    if (storedTop == 0) {
        // Also the first start: nothing stored yet.
        outerTopLeft = centredIn(area, outer).topLeft();
    } else {
        // The stored values are the inner corner, so the left and top margins are subtracted to
        // get the outer corner that is clamped.
        outerTopLeft =
            QPoint(toPixels(readNumber(store, context, name + u"Left"), screen.twipsPerPixelX),
                   toPixels(storedTop, screen.twipsPerPixelY)) -
            QPoint(frame.left(), frame.top());
    }
    const QPoint inside(keepInside(outerTopLeft.x(), area.left(), area.width(), outer.width()),
                        keepInside(outerTopLeft.y(), area.top(), area.height(), outer.height()));
    // setGeometry takes the inner rectangle, so the margins are added back after clamping, and the
    // size is left as it is.
    window.setGeometry(QRect(inside + QPoint(frame.left(), frame.top()), window.size()));
}

} // namespace

// With no screen at all, the default is returned: an empty area and 15 twips per pixel. A
// dots-per-inch value of 0 or less keeps that axis at 15.
PlacementScreen PlacementScreen::of(const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    PlacementScreen placement;
    if (screen == nullptr)
        return placement;
    placement.available = screen->availableGeometry();
    if (screen->logicalDotsPerInchX() > 0)
        placement.twipsPerPixelX = kTwipsPerInch / screen->logicalDotsPerInchX();
    if (screen->logicalDotsPerInchY() > 0)
        placement.twipsPerPixelY = kTwipsPerInch / screen->logicalDotsPerInchY();
    return placement;
}

QRect availableScreenArea(const QWidget &window)
{
    return PlacementScreen::of(window).available;
}

void SaveWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                        const QWidget &window, const PlacementScreen &screen)
{
    // A maximised or minimised geometry is never saved, so the stored Top and Left stay those of
    // the last normal placement.
    if (!isNormal(window))
        return;
    const QPoint inner = window.geometry().topLeft();
    writeNumber(store, context, name + u"Top", toTwips(inner.y(), screen.twipsPerPixelY));
    writeNumber(store, context, name + u"Left", toTwips(inner.x(), screen.twipsPerPixelX));
}

void SaveWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                        const QWidget &window)
{
    SaveWindowPosition(store, context, name, window, PlacementScreen::of(window));
}

void SaveWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                    const QWidget &window, const PlacementScreen &screen)
{
    // The state is written even when the window is not normal, so a maximised window records 2
    // while keeping its last normal Width and Height.
    writeNumber(store, context, name + u"WindowState", storedState(window));
    if (!isNormal(window))
        return;
    writeNumber(store, context, name + u"Width", toTwips(window.width(), screen.twipsPerPixelX));
    writeNumber(store, context, name + u"Height", toTwips(window.height(), screen.twipsPerPixelY));
}

void SaveWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                    const QWidget &window)
{
    SaveWindowSize(store, context, name, window, PlacementScreen::of(window));
}

void RestoreWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                       QWidget &window, int minimumWidth, int minimumHeight,
                       const PlacementScreen &screen)
{
    // Missing values give 0 pixels here, so the minimum given by the caller takes over.
    const int width = toPixels(readNumber(store, context, name + u"Width"), screen.twipsPerPixelX);
    const int height =
        toPixels(readNumber(store, context, name + u"Height"), screen.twipsPerPixelY);
    const int state = readNumber(store, context, name + u"WindowState");
    // The resize comes before maximising, so the stored size is the one the window returns to when
    // the user restores it.
    window.resize(qMax(width, minimumWidth), qMax(height, minimumHeight));
    // Only 2 changes the state, and it is added to the flags already set; 0 and 1 leave the
    // window's state untouched.
    if (state == kMaximised)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void RestoreWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                       QWidget &window, int minimumWidth, int minimumHeight)
{
    RestoreWindowSize(store, context, name, window, minimumWidth, minimumHeight,
                      PlacementScreen::of(window));
}

void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window, const PlacementScreen &screen)
{
    // A window that is maximised, minimised or full screen keeps its geometry.
    if (isNormal(window))
        placeInside(store, context, name, window, screen);
}

void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window)
{
    RestoreWindowPosition(store, context, name, window, PlacementScreen::of(window));
}

void RestoreNormalPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window)
{
    // A window on the screen in another state keeps the place the window manager gave it.
    if (isNormal(window) || !window.isVisible())
        placeInside(store, context, name, window, PlacementScreen::of(window));
}

} // namespace brindle
