#pragma once

#include "core/desktop_hooks.h"
#include "ui/tray_host.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QMenu;
class QWidget;

namespace brindle {

class ActivityLog;
class AlertCenter;
class ImageList;

// The program's icon in the notification area while the main window sits there: added when the
// window goes to the tray, removed when it comes back or the program ends. It blinks while new
// items arrive, a double-click brings the window back, a right-click brings the window forward
// and opens the tray menu. Where the desktop has no notification area the window is minimised
// instead of hidden, so that it can always be found again; so is a window hidden in a tray that
// goes away, until a tray returns.
class TrayIcon : public QObject, public TrayHost, public TrayIconControl
{
    Q_OBJECT
public:
    static constexpr int kBlinkIntervalMs = 600;
    static constexpr int kWatchIntervalMs = 1000;
    static constexpr int kTipLength = 63;

    // Whether the desktop has a notification area now.
    using Availability = std::function<bool()>;

    // All of them must outlive the icon.
    TrayIcon(QWidget &window, const ImageList &images, AlertCenter &alerts, ActivityLog &log,
             QObject *parent = nullptr);

    void setAvailability(Availability availability) { m_available = std::move(availability); }
    // The menu a right-click opens.
    void setContextMenu(QMenu *menu);
    // Run just before a minimised window is restored, so that the restore does not send it back.
    void setRestoringHook(std::function<void()> hook) { m_restoring = std::move(hook); }

    void SendToTray(bool animate) override;
    void GetFromTray() override;
    void RemoveTrayIcon() override;
    void Clear_Popups() override;

    // In the tray while the taskbar watch runs.
    bool isInTray() const override { return m_watch.isActive(); }
    void startBlinking() override;

    void Enable_TrayIcon();
    void ChangeTrayIcon(const QString &iconKey);
    void ChangeTrayTip(const QString &text);

    // Ticks of the blink timer and of the taskbar watch.
    void tmrAniIcon_Timer();
    void tmrSysTrayCrash_Timer();

    QSystemTrayIcon &icon() { return m_icon; }
    const QString &iconKey() const { return m_iconKey; }
    const QTimer &blinkTimer() const { return m_blink; }
    const QTimer &watchTimer() const { return m_watch; }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void minimiseForNoTray();

    QWidget &m_window;
    const ImageList &m_images;
    AlertCenter &m_alerts;
    ActivityLog &m_log;
    QSystemTrayIcon m_icon;
    QTimer m_blink; // tmrAniIcon
    QTimer m_watch; // tmrSysTrayCrash
    Availability m_available;
    std::function<void()> m_restoring;
    QString m_iconKey;
    QString m_blinkPhase; // empty or "X"
    bool m_trayWasAvailable = false;
    bool m_noTrayTold = false;
    bool m_undocked = false; // in the tray, but shown minimised while there is no tray
};

// Brings the window back for the user (a click on a restoring alert, a feed handed in): a window
// still on the screen (minimised) comes back to its normal state; one hidden in the tray comes
// back from there.
void bringWindowBack(QWidget &window, TrayHost *tray);

} // namespace brindle
