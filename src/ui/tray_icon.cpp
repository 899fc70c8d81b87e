#include "ui/tray_icon.h"

#include "core/activity_log.h"
#include "ui/alert_center.h"
#include "ui/image_list.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace brindle {

namespace {

// A window built off screen and sent to the tray before it was ever placed would come back
// where nobody can see it: such a window is centred on the primary screen instead.
void keepOnScreen(QWidget &window)
{
    const QRect frame = window.frameGeometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame))
            return;
    }
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        QRect centred = frame;
        centred.moveCenter(primary->availableGeometry().center());
        window.move(centred.topLeft());
    }
}

void bringForward(QWidget &window)
{
    if (!window.isVisible())
        return;
    window.raise();
    window.activateWindow();
}

} // namespace

TrayIcon::TrayIcon(QWidget &window, const ImageList &images, AlertCenter &alerts, ActivityLog &log,
                   QObject *parent)
    : QObject(parent), m_window(window), m_images(images), m_alerts(alerts), m_log(log),
      m_available(&QSystemTrayIcon::isSystemTrayAvailable)
{
    m_blink.setInterval(kBlinkIntervalMs);
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_blink, &QTimer::timeout, this, &TrayIcon::tmrAniIcon_Timer);
    connect(&m_watch, &QTimer::timeout, this, &TrayIcon::tmrSysTrayCrash_Timer);
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

void TrayIcon::setContextMenu(QMenu *menu)
{
    m_icon.setContextMenu(menu);
}

void TrayIcon::minimiseForNoTray()
{
    // No notification area: a hidden window could not be brought back.
    if (!m_window.isMinimized() || !m_window.isVisible())
        m_window.showMinimized();
    if (!m_noTrayTold) {
        m_noTrayTold = true;
        m_log.add(QStringLiteral("No system tray found: ") + m_window.windowTitle() +
                      QStringLiteral(" is minimised instead of hidden in the tray"),
                  LogWarning);
    }
}

void TrayIcon::SendToTray(bool animate)
{
    if (!m_available()) {
        minimiseForNoTray();
        return;
    }
    // The window's flight into the tray is not drawn; it is hidden as that flight would.
    if (animate)
        m_window.hide();
    Enable_TrayIcon();
}

void TrayIcon::Enable_TrayIcon()
{
    m_trayWasAvailable = m_available();
    m_blink.stop();
    m_blinkPhase.clear();
    m_watch.start();
    ChangeTrayIcon(QStringLiteral("tray_icon"));
    ChangeTrayTip(m_window.windowTitle());
    m_icon.show();
}

void TrayIcon::ChangeTrayIcon(const QString &iconKey)
{
    m_iconKey = iconKey;
    m_icon.setIcon(m_images.icon(iconKey));
}

void TrayIcon::ChangeTrayTip(const QString &text)
{
    m_icon.setToolTip(text.left(kTipLength));
}

void TrayIcon::GetFromTray()
{
    Clear_Popups();
    RemoveTrayIcon();
    if (m_window.isMinimized()) {
        if (m_restoring)
            m_restoring();
        // A window that was maximised before it was minimised comes back maximised.
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    }
    m_window.show();
    keepOnScreen(m_window);
    bringForward(m_window);
}

void TrayIcon::RemoveTrayIcon()
{
    m_undocked = false;
    m_icon.hide();
    m_blink.stop();
    m_watch.stop();
    m_blinkPhase.clear();
}

void TrayIcon::Clear_Popups()
{
    m_alerts.Clear_Popups();
}

void TrayIcon::startBlinking()
{
    if (isInTray() && !m_blink.isActive())
        m_blink.start();
}

void TrayIcon::tmrAniIcon_Timer()
{
    if (m_blinkPhase.isEmpty()) {
        m_blinkPhase = QStringLiteral("X");
        ChangeTrayIcon(QStringLiteral("tray_icon_new"));
    } else {
        m_blinkPhase.clear();
        ChangeTrayIcon(QStringLiteral("tray_icon"));
    }
}

void TrayIcon::tmrSysTrayCrash_Timer()
{
    const bool available = m_available();
    if (!available && !m_window.isVisible()) {
        // The tray host went away with the window hidden in it: nothing else could bring the
        // window back. It waits minimised for the tray to return.
        minimiseForNoTray();
        m_undocked = true;
    }
    if (available && !m_trayWasAvailable) {
        if (m_undocked && !m_window.isMinimized()) {
            RemoveTrayIcon(); // restored by the user meanwhile: out of the tray for good
        } else {
            // A tray host came (back): dock the icon there afresh, and the window that waited
            // for it, still minimised, goes back into it.
            m_icon.hide();
            m_icon.show();
            if (m_undocked)
                m_window.hide();
            m_undocked = false;
        }
    }
    m_trayWasAvailable = available;
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    // A real double-click arrives as a single activation first: only the double-click counts.
    if (reason == QSystemTrayIcon::DoubleClick)
        GetFromTray();
    else if (reason == QSystemTrayIcon::Context)
        bringForward(m_window);
}

void bringWindowBack(QWidget &window, TrayHost *tray)
{
    if (window.isVisible() || !tray) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        keepOnScreen(window);
        bringForward(window);
        return;
    }
    tray->GetFromTray();
}

} // namespace brindle
