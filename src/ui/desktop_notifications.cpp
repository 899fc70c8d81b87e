/*
 * Sends alerts to the desktop's notification service over D-Bus and keeps track of which ones are
 * still open. The constructor subscribes to the service's ActionInvoked and NotificationClosed
 * signals. It also asks, without waiting, whether the body may hold markup. notify sends each
 * alert asynchronously, and notifyReplied records the returned id with its restore flag in m_open.
 * closeAll raises m_generation and closes every recorded id, so a reply that arrives later carries
 * an old generation and is closed at once instead of being recorded.
 */
#include "ui/desktop_notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>

namespace brindle {

namespace {

const QString kDefaultAction = QStringLiteral("default");

} // namespace

const QString &DesktopNotifications::serviceName()
{
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

const QString &DesktopNotifications::objectPath()
{
    static const QString path = QStringLiteral("/org/freedesktop/Notifications");
    return path;
}

const QString &DesktopNotifications::interfaceName()
{
    // The freedesktop notification interface has the same name as the service, so the same string
    // is returned.
    return serviceName();
}

bool DesktopNotifications::serviceAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A service that is not running yet still counts when the bus can start it on its first call.
    if (bus.interface()->isServiceRegistered(serviceName()).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(serviceName());
}

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus,
                                           const QString &applicationName, QObject *parent)
    : QObject(parent), m_bus(bus), m_applicationName(applicationName)
{
    // Both signals are connected before any Notify call is made, so an action or close on the
    // first alert is not missed.
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("ActionInvoked"),
                  this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(serviceName(), objectPath(), interfaceName(),
                  QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));

    // Whether the service reads markup in the body decides how feed text is sent.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), interfaceName(), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<QStringList> reply = *finished;
                if (!reply.isError()) {
                    // Until this reply arrives, m_capabilitiesKnown stays false and bodyText
                    // escapes the body. If the call fails, that escaping stays in place for good.
                    m_capabilitiesKnown = true;
                    m_markup = reply.value().contains(QStringLiteral("body-markup"));
                }
                finished->deleteLater();
            });
}

QString DesktopNotifications::bodyText(const QString &message) const
{
    QString body = message;
    // Windows-style line ends become single newlines, so "a\r\nb" is sent as "a\nb".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A title such as <img src="file:..."> stays text with a service that reads markup.
    if (!m_capabilitiesKnown || m_markup)
        body = body.toHtmlEscaped();
    return body;
}

void DesktopNotifications::notify(const QString &title, const QString &message, int timeoutMs,
                                  bool restoreOnClick)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("Notify"));
    QStringList actions;
    // Actions travel as key/label pairs. "default" is the key the service reports when the
    // notification itself is clicked, and "Open" is its label.
    if (restoreOnClick)
        actions << kDefaultAction << QStringLiteral("Open");
    // The Notify arguments in order are: application name, replaces-id 0 (a new notification), no
    // icon, summary, body, actions, empty hints and the timeout. A negative timeout is clamped to
    // 0, which keeps the alert until it is dismissed.
    call << m_applicationName << uint(0) << QString() << title << bodyText(message) << actions
         << QVariantMap() << qint32(std::max(0, timeoutMs));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The generation is captured now, so the reply handler can tell whether closeAll ran while the
    // call was in flight.
    const int generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, restoreOnClick, generation](QDBusPendingCallWatcher *finished) {
                notifyReplied(finished, restoreOnClick, generation);
            });
}

void DesktopNotifications::notifyReplied(QDBusPendingCallWatcher *watcher, bool restoreOnClick,
                                         int generation)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError())
        return; // a failed alert is not shown, and nobody is told
    const uint id = reply.value();
    if (generation != m_generation) {
        // Everything was closed while this one was on its way.
        m_bus.call(QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                  QStringLiteral("CloseNotification"))
                       << id,
                   QDBus::NoBlock);
        return;
    }
    m_open.insert(id, restoreOnClick);
}

void DesktopNotifications::closeAll()
{
    // Raising the generation is done before clearing, so that every reply still pending is treated
    // as stale when it lands.
    ++m_generation;
    const QList<uint> ids = m_open.keys();
    m_open.clear();
    for (const uint id : ids) {
        m_bus.call(QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                  QStringLiteral("CloseNotification"))
                       << id,
                   QDBus::NoBlock);
    }
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    const auto it = m_open.constFind(id);
    // Actions on unknown ids, actions other than the default, and alerts sent without
    // restoreOnClick are all ignored.
    if (it == m_open.cend() || actionKey != kDefaultAction || !it.value())
        return;
    emit restoreRequested();
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    // The close reason is not used; any close removes the id, and an unknown id is simply not
    // found.
    m_open.remove(id);
}

} // namespace brindle
