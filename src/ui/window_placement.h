#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace brindle {

class SettingsStore;
struct AppContext;

// Window placement kept under the root key of the active hive, in values named after the window
// followed directly by Top, Left, Width, Height and WindowState (frmMain...). Positions and sizes
// are stored in twips of the window's screen; both are those of the window's inner area, which
// the program sets itself: the frame belongs to the window manager and is not known before the
// window is on the screen, so a window saved and restored by its frame would creep by the
// frame's height on every opening. WindowState is 0 normal, 1 minimised, 2 maximised.

// The screen a window is placed on: the area windows are kept inside and the screen's twips per
// pixel in each axis (1440 divided by its logical dots per inch).
struct PlacementScreen
{
    QRect available;
    double twipsPerPixelX = 15.0;
    double twipsPerPixelY = 15.0;

    PlacementScreen() = default;
    // An area of a screen at 96 logical dots per inch.
    PlacementScreen(const QRect &area) : available(area) {} // NOLINT: implicit on purpose

    // The window's screen (or the primary screen when it has none).
    static PlacementScreen of(const QWidget &window);
};

// The area windows are kept inside: the available geometry of the window's screen (or of the
// primary screen when it has none).
QRect availableScreenArea(const QWidget &window);

// Stores Top and Left, only while the window is in its normal state.
void SaveWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                        const QWidget &window);
void SaveWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                        const QWidget &window, const PlacementScreen &screen);

// Stores WindowState; then, only while the window is in its normal state, Width and Height.
void SaveWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                    const QWidget &window);
void SaveWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                    const QWidget &window, const PlacementScreen &screen);

// Gives the window its stored size, raised to the minimum (pixels) where smaller or missing, and
// maximises it when it was stored maximised. A stored minimised state is not restored.
void RestoreWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                       QWidget &window, int minimumWidth, int minimumHeight);
void RestoreWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                       QWidget &window, int minimumWidth, int minimumHeight,
                       const PlacementScreen &screen);

// Moves a window in its normal state to its stored position, pulled back inside the available
// area with its frame where the frame is known (a window larger than the area is only kept off
// its top and left edges); a window whose stored top is 0 or missing is centred in the area, and
// kept inside it the same way. Other windows are not moved.
void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window, const PlacementScreen &screen);
void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window);

// The same placement whatever the window's state: for a window not shown yet that starts
// minimised or maximised, the place it returns to when the user restores it.
void RestoreNormalPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window);

} // namespace brindle
