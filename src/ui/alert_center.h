#pragma once

#include "core/desktop_hooks.h"
#include "ui/alert_placement.h"
#include "ui/alert_window.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace brindle {

class DesktopNotifications;

// How alerts reach the user, chosen once at start-up.
enum class AlertPath
{
    OwnWindows,           // our own sliding windows at the bottom right
    DesktopNotifications, // the desktop's notification service
};

// Own windows wherever the platform lets a window place itself. Where it does not (Wayland)
// the notification service takes over when there is one; without one, own windows are still
// better than no alert at all.
AlertPath chooseAlertPath(const QString &platformName, bool notificationServiceAvailable);

// The one entry point for popup alerts: raises them, keeps their stacking slots and closes them
// all at once.
class AlertCenter : public QObject, public AlertSink
{
    Q_OBJECT
public:
    using ScreenSource = std::function<AlertScreen()>;

    // Chooses the path for the running platform. defaultTitle replaces an empty title; the
    // notification service is told the program's name.
    AlertCenter(const QString &programName, const QString &defaultTitle, QObject *parent = nullptr);
    // A given path; notifications are used only when given (not owned, must outlive this).
    AlertCenter(const QString &defaultTitle, AlertPath path, DesktopNotifications *notifications,
                QObject *parent = nullptr);
    ~AlertCenter() override;

    void Raise_Alert(const QString &title, const QString &message, int seconds,
                     bool restoreOnClick) override;
    // Closes every open alert at once.
    void Clear_Popups();

    // What a click on the message of an alert that restores does before all alerts close.
    void setRestoreHandler(std::function<void()> handler) { m_restore = std::move(handler); }
    // Where own alerts stand; the primary screen's work area unless replaced (tests).
    void setScreenSource(ScreenSource source) { m_screen = std::move(source); }

    AlertPath path() const { return m_path; }
    QList<AlertWindow *> openAlerts() const;
    const AlertSlots &alertSlots() const { return m_slots; }

    static AlertScreen primaryScreen();

private:
    void restoreClicked();

    QString m_defaultTitle;
    AlertPath m_path = AlertPath::OwnWindows;
    DesktopNotifications *m_notifications = nullptr;
    AlertSlots m_slots;
    QList<QPointer<AlertWindow>> m_alerts;
    std::function<void()> m_restore;
    ScreenSource m_screen;
};

} // namespace brindle
