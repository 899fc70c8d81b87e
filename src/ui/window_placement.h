#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace brindle {

class SettingsStore;
struct AppContext;

// Window placement kept under the root key of the active hive, in values named after the window
// followed directly by Top, Left, Width, Height and WindowState (frmMainTop, ...). Positions and
// sizes are stored in twips (15 per pixel); the position is the frame's top-left corner, the
// size the window's inner size. WindowState is 0 normal, 1 minimised, 2 maximised.

// The area windows are kept inside: the available geometry of the window's screen (or of the
// primary screen when it has none).
QRect availableScreenArea(const QWidget &window);

// Stores Top and Left, only while the window is in its normal state.
void SaveWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                        const QWidget &window);

// Stores WindowState; then, only while the window is in its normal state, Width and Height.
void SaveWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                    const QWidget &window);

// Gives the window its stored size, raised to the minimum (pixels) where smaller or missing, and
// maximises it when it was stored maximised. A stored minimised state is not restored.
void RestoreWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                       QWidget &window, int minimumWidth, int minimumHeight);

// Moves a window in its normal state to its stored position, pulled back inside the available
// area (a window larger than the area is only kept off its top and left edges); a window whose
// stored top is 0 or missing is centred in the area instead. Other windows are not moved.
void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window, const QRect &available);
void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window);

} // namespace brindle
