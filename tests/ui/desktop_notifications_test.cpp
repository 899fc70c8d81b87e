/*
 * Tests DesktopNotifications and the notification path of AlertCenter against a fake notification
 * service on a private D-Bus session bus. The fixture starts dbus-run-session, reads the bus
 * address it prints and opens two named connections, one for the code under test and one on which
 * the fake is registered, so requests travel over a real bus. The tests check when the service
 * counts as available, what each alert becomes as a Notify call, how ActionInvoked and
 * NotificationClosed signals are handled, and how body text is escaped depending on the service's
 * capabilities.
 */
#include "ui/desktop_notifications.h"

#include "ui/alert_center.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

// The desktop's notification service as far as alerts use it, recording what it is asked.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The Notify arguments the tests check; the replaced id, icon and hints are dropped.
    struct Shown
    {
        QString application;
        QString summary;
        QString body;
        QStringList actions;
        int timeout = -1;
    };
    QList<Shown> shown;
    QList<uint> closed;
    // With body-markup listed, the code under test escapes body text; a test can drop it before
    // registering.
    QStringList capabilities{u"body"_s, u"actions"_s, u"body-markup"_s};

public slots:
    // Ids go out as 101, 102 and so on in call order, which lets tests name alerts by the order
    // they were raised.
    uint Notify(const QString &application, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int timeout)
    {
        shown.append({application, summary, body, actions, timeout});
        return uint(100 + shown.size());
    }
    // Records the id, then emits NotificationClosed for it with reason 3.
    void CloseNotification(uint id)
    {
        closed << id;
        emit NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return capabilities; }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// A session bus of the test's own, so that no real notification service is disturbed.
class DesktopNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without dbus-run-session there is no private bus, so the test is skipped.
        const QString runner = QStandardPaths::findExecutable(u"dbus-run-session"_s);
        if (runner.isEmpty())
            GTEST_SKIP() << "dbus-run-session is not installed: no private session bus";
        // The shell prints the bus address and then becomes cat, which keeps the session alive
        // until its input is closed in TearDown.
        m_session.start(runner, {u"--"_s, u"sh"_s, u"-c"_s,
                                 u"echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"_s});
        ASSERT_TRUE(m_session.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_session.canReadLine(); }, 10000));
        const QString address = QString::fromUtf8(m_session.readLine().trimmed());
        ASSERT_FALSE(address.isEmpty());
        // Two separately named connections act as two peers, so calls from client reach the fake
        // through the bus.
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, u"alerts-client"_s));
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, u"alerts-service"_s));
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(service->isConnected());
    }
    void TearDown() override
    {
        // The connection objects are destroyed before the named connections are dropped from Qt's
        // registry.
        client.reset();
        service.reset();
        QDBusConnection::disconnectFromBus(u"alerts-client"_s);
        QDBusConnection::disconnectFromBus(u"alerts-service"_s);
        // A skipped SetUp never started the process. Closing cat's input ends the session; kill is
        // the fallback after 10 seconds.
        if (m_session.state() != QProcess::NotRunning) {
            m_session.closeWriteChannel();
            if (!m_session.waitForFinished(10000))
                m_session.kill();
        }
    }

    void registerService()
    {
        // Exporting the fake at the notification object path and then owning the service name is
        // what makes serviceAvailable true.
        ASSERT_TRUE(service->registerObject(DesktopNotifications::objectPath(), &fake,
                                            QDBusConnection::ExportAllSlots |
                                                QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(service->registerService(DesktopNotifications::serviceName()));
    }

    FakeNotificationService fake;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> service;

private:
    QProcess m_session;
};

TEST_F(DesktopNotificationsTest, WaylandUsesTheServiceOnlyWhenTheBusHasOne)
{
    // Before registration nothing owns the name, so Wayland falls back to own windows.
    EXPECT_FALSE(DesktopNotifications::serviceAvailable(*client));
    EXPECT_EQ(chooseAlertPath(u"wayland"_s, DesktopNotifications::serviceAvailable(*client)),
              AlertPath::OwnWindows);
    registerService();
    EXPECT_TRUE(DesktopNotifications::serviceAvailable(*client));
    EXPECT_EQ(chooseAlertPath(u"wayland"_s, DesktopNotifications::serviceAvailable(*client)),
              AlertPath::DesktopNotifications);
    // A connection that was never opened reports no service.
    EXPECT_FALSE(DesktopNotifications::serviceAvailable(QDBusConnection(u"not connected"_s)));
}

TEST_F(DesktopNotificationsTest, AlertsBecomeNotificationsAndTheDefaultActionRestores)
{
    registerService();
    // The client connection carries the notifications; Brindle is the application name sent with
    // each.
    DesktopNotifications notifications(*client, u"Brindle"_s);
    AlertCenter alerts(u"Brindle 0.1 build 1"_s, AlertPath::DesktopNotifications, &notifications);
    int restores = 0;
    alerts.setRestoreHandler([&] { ++restores; });
    ASSERT_EQ(alerts.path(), AlertPath::DesktopNotifications);
    // The markup the service reads is known before feed text goes out.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifications.bodyText(u"<b>"_s) == u"&lt;b&gt;"_s; }, 10000));

    alerts.Raise_Alert(u"Error encountered..."_s,
                       u"<b>Feed</b> 1 < 2\r\nhas failed to download\r\n5 times in succession."_s,
                       0, false);
    // Empty title, 20 seconds, restore on click.
    alerts.Raise_Alert(QString(), u"Daily & more\r\nhas 2 new items."_s, 20, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.openCount() == 2; }, 10000));
    ASSERT_EQ(fake.shown.size(), 2);
    EXPECT_EQ(fake.shown[0].application, u"Brindle"_s);
    EXPECT_EQ(fake.shown[0].summary, u"Error encountered..."_s);
    // Tags are removed, the stray < is escaped and each carriage return and line feed becomes a
    // line feed, since this service reads markup.
    EXPECT_EQ(fake.shown[0].body,
              u"Feed 1 &lt; 2\nhas failed to download\n5 times in succession."_s);
    EXPECT_TRUE(fake.shown[0].actions.isEmpty());
    // A zero-second alert asks for timeout 0, while 20 seconds becomes 20000 ms.
    EXPECT_EQ(fake.shown[0].timeout, 0);
    EXPECT_EQ(fake.shown[1].summary, u"Brindle 0.1 build 1"_s);
    EXPECT_EQ(fake.shown[1].body, u"Daily &amp; more\nhas 2 new items."_s);
    // Only the restoring alert gets a default action, labelled Open.
    EXPECT_EQ(fake.shown[1].actions, (QStringList{u"default"_s, u"Open"_s}));
    EXPECT_EQ(fake.shown[1].timeout, 20000);
    EXPECT_TRUE(alerts.openAlerts().isEmpty()); // no own windows on this path

    // The error alert restores nothing, nor does another action. The service's signals come
    // before its reply to a later call, so once a third alert is known they were all handled.
    emit fake.ActionInvoked(101, u"default"_s);
    emit fake.ActionInvoked(102, u"other"_s);
    alerts.Raise_Alert(u"t"_s, u"m"_s, 0, false);
    // The third alert gets id 103.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.openCount() == 3; }, 10000));
    EXPECT_EQ(restores, 0);
    // One the user dismissed is forgotten.
    emit fake.NotificationClosed(103, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.openCount() == 2; }, 10000));

    // The new-items alert restores the window and closes them all.
    emit fake.ActionInvoked(102, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return restores == 1; }, 10000));
    // The two still open, 101 and 102, are closed through CloseNotification; 103 was already
    // forgotten.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.closed.size() == 2; }, 10000));
    EXPECT_EQ(QSet<uint>(fake.closed.cbegin(), fake.closed.cend()), (QSet<uint>{101, 102}));
    EXPECT_EQ(notifications.openCount(), 0);

    // One whose reply comes after a clear is closed as soon as its id is known.
    alerts.Raise_Alert(u"t"_s, u"m"_s, 0, false);
    // Cleared before the reply arrives, so id 104, the fourth Notify call, is closed once the
    // reply brings it.
    alerts.Clear_Popups();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.closed.contains(104u); }, 10000));
    EXPECT_EQ(notifications.openCount(), 0);
}

TEST_F(DesktopNotificationsTest, AServiceWithoutMarkupGetsTheTextAsItIs)
{
    // Without body-markup the text is sent unescaped once the capabilities are known.
    fake.capabilities = QStringList{u"body"_s};
    registerService();
    DesktopNotifications notifications(*client, u"Brindle"_s);
    // Until the service has answered, the text is escaped to be safe.
    EXPECT_EQ(notifications.bodyText(u"a<b"_s), u"a&lt;b"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifications.bodyText(u"a<b"_s) == u"a<b"_s; }, 10000));
}

} // namespace

#include "desktop_notifications_test.moc"
