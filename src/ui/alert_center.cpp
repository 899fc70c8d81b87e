/*
 * Routes popup alerts either to the desktop notification service or to own sliding AlertWindow
 * instances, chosen once in the constructor from the platform name and, for platform names
 * starting with "wayland", from whether the service answers on the session bus. Raise_Alert cleans
 * the title and message, turns seconds into milliseconds and hands them to whichever path was
 * chosen. Own windows share one AlertSlots so that they stack. Each window's restore request comes
 * back through restoreClicked, which runs the restore handler and then closes every alert.
 */
#include "ui/alert_center.h"

#include "feed/text_decoding.h"
#include "ui/desktop_notifications.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace brindle {

AlertPath chooseAlertPath(const QString &platformName, bool notificationServiceAvailable)
{
    // Any platform whose name does not start with "wayland" counts as one where windows place
    // themselves, so own windows are used there even when a notification service exists.
    const bool placesWindows = !platformName.startsWith(QStringLiteral("wayland"));
    if (placesWindows || !notificationServiceAvailable)
        return AlertPath::OwnWindows;
    return AlertPath::DesktopNotifications;
}

AlertCenter::AlertCenter(const QString &programName, const QString &defaultTitle, QObject *parent)
    : AlertCenter(defaultTitle, AlertPath::OwnWindows, nullptr, parent)
{
    const QString platform = QGuiApplication::platformName();
    // The bus is asked only where it can matter.
    if (chooseAlertPath(platform, true) == AlertPath::OwnWindows)
        return;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (chooseAlertPath(platform, DesktopNotifications::serviceAvailable(bus)) ==
        AlertPath::OwnWindows)
        return;
    // The delegated constructor got no notifications object, so it fixed the path at own windows
    // and made no connection; both are set up here once the service is known to answer.
    m_path = AlertPath::DesktopNotifications;
    m_notifications = new DesktopNotifications(bus, programName, this);
    connect(m_notifications, &DesktopNotifications::restoreRequested, this,
            &AlertCenter::restoreClicked);
}

// Without a notifications object the given path is ignored, so the notification path is never
// chosen with nothing to send to.
AlertCenter::AlertCenter(const QString &defaultTitle, AlertPath path,
                         DesktopNotifications *notifications, QObject *parent)
    : QObject(parent), m_defaultTitle(defaultTitle),
      m_path(notifications ? path : AlertPath::OwnWindows), m_notifications(notifications),
      m_screen(&AlertCenter::primaryScreen)
{
    if (m_notifications) {
        connect(m_notifications, &DesktopNotifications::restoreRequested, this,
                &AlertCenter::restoreClicked);
    }
}

AlertCenter::~AlertCenter()
{
    // The alerts hold on to the slots kept here.
    for (const QPointer<AlertWindow> &alert : std::as_const(m_alerts))
        delete alert.data();
}

AlertScreen AlertCenter::primaryScreen()
{
    AlertScreen screen;
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        screen.workArea = primary->availableGeometry();
        screen.twipsPerPixel = twipsPerPixel(primary->logicalDotsPerInchY());
    }
    return screen;
}

void AlertCenter::Raise_Alert(const QString &title, const QString &message, int seconds,
                              bool restoreOnClick)
{
    // Feed titles reach here with the numeric references the feed decoding leaves in them.
    const QString shownTitle = title.isEmpty() ? m_defaultTitle : plainDisplayText(title);
    const QString shownMessage = plainDisplayText(message);
    // Capping seconds at a thousandth of the int maximum keeps the multiplication by 1000 from
    // overflowing. Zero or negative seconds give 0, which the windows take as staying until
    // closed. For example, 5 seconds gives 5000 ms.
    constexpr int maximumSeconds = std::numeric_limits<int>::max() / 1000;
    const int duration = seconds <= 0 ? 0 : std::min(seconds, maximumSeconds) * 1000;
    // An alert that cannot be shown is dropped: whoever raised it carries on.
    try {
        if (m_path == AlertPath::DesktopNotifications) {
            m_notifications->notify(shownTitle, shownMessage, duration, restoreOnClick);
            return;
        }
        // Closed windows delete themselves, which leaves null pointers in the list; these are
        // dropped before a new window is added.
        m_alerts.removeAll(nullptr);
        auto *alert = new AlertWindow(m_slots);
        m_alerts.append(alert);
        connect(alert, &AlertWindow::restoreRequested, this, &AlertCenter::restoreClicked);
        alert->Display(shownMessage, shownTitle, duration, restoreOnClick, m_screen());
    } catch (...) {
    }
}

void AlertCenter::Clear_Popups()
{
    // The list is copied and emptied first, so closing a window cannot change the list that is
    // being walked.
    const QList<QPointer<AlertWindow>> alerts = m_alerts;
    m_alerts.clear();
    for (const QPointer<AlertWindow> &alert : alerts) {
        if (alert)
            alert->close();
    }
    if (m_notifications)
        m_notifications->closeAll();
}

QList<AlertWindow *> AlertCenter::openAlerts() const
{
    QList<AlertWindow *> open;
    for (const QPointer<AlertWindow> &alert : m_alerts) {
        if (alert && alert->phase() != AlertWindow::Phase::Closed)
            open.append(alert.data());
    }
    return open;
}

void AlertCenter::restoreClicked()
{
    // The handler is optional; all alerts close whether or not one is set.
    if (m_restore)
        m_restore();
    Clear_Popups();
}

} // namespace brindle
