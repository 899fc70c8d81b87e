#include "ui/window_placement.h"

#include "core/app_context.h"
#include "core/number_helpers.h"
#include "core/settings_store.h"
#include "ui/window_layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace brindle {
namespace {

constexpr int kNormal = 0;
constexpr int kMinimised = 1;
constexpr int kMaximised = 2;

bool isNormal(const QWidget &window)
{
    return (window.windowState() &
            (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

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

// One axis: kept at or after the area's start and, when the window fits, inside its far side.
int keepInside(int position, int areaStart, int areaLength, int windowLength)
{
    return areaStart + Clamp(position - areaStart, 0, areaLength - windowLength);
}

} // namespace

QRect availableScreenArea(const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void SaveWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                        const QWidget &window)
{
    if (!isNormal(window))
        return;
    writeNumber(store, context, name + u"Top", pixelsToTwips(window.pos().y()));
    writeNumber(store, context, name + u"Left", pixelsToTwips(window.pos().x()));
}

void SaveWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                    const QWidget &window)
{
    writeNumber(store, context, name + u"WindowState", storedState(window));
    if (!isNormal(window))
        return;
    writeNumber(store, context, name + u"Width", pixelsToTwips(window.width()));
    writeNumber(store, context, name + u"Height", pixelsToTwips(window.height()));
}

void RestoreWindowSize(SettingsStore &store, const AppContext &context, const QString &name,
                       QWidget &window, int minimumWidth, int minimumHeight)
{
    const int width = twipsToPixels(readNumber(store, context, name + u"Width"));
    const int height = twipsToPixels(readNumber(store, context, name + u"Height"));
    const int state = readNumber(store, context, name + u"WindowState");
    window.resize(qMax(width, minimumWidth), qMax(height, minimumHeight));
    if (state == kMaximised)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window, const QRect &available)
{
    if (!isNormal(window))
        return;
    const qint32 storedTop = readNumber(store, context, name + u"Top");
    const QSize size = window.frameGeometry().size();
    if (storedTop == 0) {
        // Also the first start: nothing stored yet.
        window.move(centredIn(available, size).topLeft());
        return;
    }
    const int left = twipsToPixels(readNumber(store, context, name + u"Left"));
    const int top = twipsToPixels(storedTop);
    window.move(keepInside(left, available.left(), available.width(), size.width()),
                keepInside(top, available.top(), available.height(), size.height()));
}

void RestoreWindowPosition(SettingsStore &store, const AppContext &context, const QString &name,
                           QWidget &window)
{
    RestoreWindowPosition(store, context, name, window, availableScreenArea(window));
}

} // namespace brindle
