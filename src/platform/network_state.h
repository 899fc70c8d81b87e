#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInformation>
#include <QString>
#include <QStringList>

namespace brindle::platform {

// One network interface as the connection classifier sees it.
struct InterfaceDescription
{
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// The answer to "is this computer connected?": online, and whether the connection only reaches
// the local network. isLanConnection is never true without isOnline.
struct ConnectionState
{
    bool isOnline = false;
    bool isLanConnection = false;

    friend bool operator==(const ConnectionState &a, const ConnectionState &b)
    {
        return a.isOnline == b.isOnline && a.isLanConnection == b.isLanConnection;
    }
    friend bool operator!=(const ConnectionState &a, const ConnectionState &b) { return !(a == b); }
};

// The interfaces that carry an IPv4 default route, from the text of the kernel's routing table
// (/proc/net/route): lines whose destination is 00000000 and whose flags hold both "up" and
// "gateway". Each name once, in table order; the header and lines that do not parse are skipped.
QStringList parseDefaultRouteInterfaces(const QString &routeTable);

// An interface is usable when it is up, running, not a loopback and has an address that is
// neither link-local (169.254.0.0/16, fe80::/10) nor loopback. A usable interface that carries a
// default route means online; usable interfaces without one mean a local network connection only;
// no usable interface means offline.
ConnectionState classifyConnection(const QList<InterfaceDescription> &interfaces,
                                   const QStringList &defaultRouteInterfaces);

// Applies the system's own reachability report to a classified state. The system report can only
// take away a route-based "online": a network without a default route is reported as
// "disconnected" by some backends, so it never overrules the local-network answer, and it never
// adds a connection the interfaces do not show.
ConnectionState applyReachability(ConnectionState classified,
                                  QNetworkInformation::Reachability reachability);

// The interfaces of this computer and the default-route interfaces of a routing table file; a
// file that cannot be read has no default route.
QList<InterfaceDescription> readSystemInterfaces();
QStringList readDefaultRouteInterfaces(const QString &routeTableFile);

// Asks for the current connection state. Never fails visibly: whatever cannot be read counts as
// not connected.
class ConnectionQuery
{
public:
    virtual ~ConnectionQuery() = default;
    virtual ConnectionState query() = 0;
};

// The query of this computer: its interfaces and routing table, through the classifier, checked
// against the system's reachability report. The reachability backend is loaded on the first query
// (an application object must exist by then) and only once: when none loads, the classifier
// alone answers.
class SystemConnectionQuery : public ConnectionQuery
{
public:
    explicit SystemConnectionQuery(QString routeTableFile = QStringLiteral("/proc/net/route"));
    ConnectionState query() override;

private:
    QString m_routeTableFile;
    bool m_reachabilityTried = false;
    bool m_reachabilityLoaded = false;
};

} // namespace brindle::platform
