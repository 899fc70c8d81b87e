#pragma once

#include <QString>

// What the engine asks of the desktop: small interfaces that the windows implement and tests
// replace with recording fakes. Every pointer in DesktopHooks may be null: nothing is shown then.
namespace brindle {

class AlertSink
{
public:
    virtual ~AlertSink() = default;
    // A popup alert near the notification area, up for the given seconds.
    virtual void Raise_Alert(const QString &title, const QString &message, int seconds,
                             bool restoreOnClick) = 0;
};

class TrayIconControl
{
public:
    virtual ~TrayIconControl() = default;
    // True while the program sits in the notification area.
    virtual bool isInTray() const = 0;
    virtual void startBlinking() = 0;
};

class MainWindowState
{
public:
    virtual ~MainWindowState() = default;
    virtual bool isMinimisedOrHidden() const = 0;
};

class SplashProgress
{
public:
    virtual ~SplashProgress() = default;
    // One step of the tree build; the splash never goes past its maximum.
    virtual void advance() = 0;
};

// The pictures behind the tree's image keys; group and subscription icons are added at run time.
class ImageRegistry
{
public:
    virtual ~ImageRegistry() = default;
    virtual bool hasImage(const QString &key) const = 0;
    virtual void addImage(const QString &key, const QString &iconFile) = 0;
    // The key shows the file's picture from now on, in place of the one it had; a file that
    // cannot be read leaves the key without a picture.
    virtual void replaceImage(const QString &key, const QString &iconFile) = 0;
};

// A modal message box with a critical-error icon.
class MessageBoxSink
{
public:
    virtual ~MessageBoxSink() = default;
    virtual void critical(const QString &title, const QString &text) = 0;
};

// The desktop's "Open" action: a web address in the user's browser, a file in its program.
class ShellOpener
{
public:
    virtual ~ShellOpener() = default;
    virtual void ShellOpen(const QString &target) = 0;
};

struct DesktopHooks
{
    AlertSink *alerts = nullptr;
    TrayIconControl *tray = nullptr;
    MainWindowState *window = nullptr;
    SplashProgress *splash = nullptr;
    ImageRegistry *images = nullptr;
};

} // namespace brindle
