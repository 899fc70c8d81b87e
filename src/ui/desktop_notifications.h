#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>

class QDBusPendingCallWatcher;

namespace brindle {

// Alerts as notifications of the desktop's notification service, over D-Bus: used where the
// platform does not let a window place itself, so that own alerts could not stand at the
// bottom right. Calls never block the window: replies are taken when they come.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    static const QString &serviceName();
    static const QString &objectPath();
    static const QString &interfaceName();

    // True when the bus has the service running or can start it on demand.
    static bool serviceAvailable(const QDBusConnection &bus);

    DesktopNotifications(const QDBusConnection &bus, const QString &applicationName,
                         QObject *parent = nullptr);

    // Shows a notification; timeoutMs 0 keeps it until it is dismissed. A notification that
    // restores the window offers the service's default action.
    void notify(const QString &title, const QString &message, int timeoutMs, bool restoreOnClick);
    // Closes every notification shown, and those whose reply is still on its way.
    void closeAll();
    // The notifications shown and not closed yet (by their service ids).
    int openCount() const { return int(m_open.size()); }

    // The body as sent: plain text, escaped unless the service is known to show no markup.
    QString bodyText(const QString &message) const;

signals:
    // The default action of a notification that restores the window was invoked.
    void restoreRequested();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void notifyReplied(QDBusPendingCallWatcher *watcher, bool restoreOnClick, int generation);

    QDBusConnection m_bus;
    QString m_applicationName;
    QHash<uint, bool> m_open; // id -> restores the window
    int m_generation = 0;     // raised by closeAll, so that late replies are closed too
    bool m_capabilitiesKnown = false;
    bool m_markup = true;
};

} // namespace brindle
