/*
 * Decides whether this computer is online from its network interfaces and the kernel's IPv4
 * routing table, then lets the system's reachability report take back a route-based "online". The
 * parsing and classifying functions are pure and work on plain data, while the read functions
 * gather that data from the system. SystemConnectionQuery runs route table and interfaces through
 * the classifier on each query, then applies reachability. The only state it keeps is whether the
 * reachability backend was tried and whether it loaded.
 */
#include "platform/network_state.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>
#include <utility>

namespace brindle::platform {

namespace {

// The route flags of the kernel's routing table (RTF_UP and RTF_GATEWAY).
constexpr uint routeUp = 0x0001;
constexpr uint routeGateway = 0x0002;

bool isUsableAddress(const QHostAddress &address)
{
    // A null entry, a link-local address or a loopback address does not reach past this host or
    // link, so on its own it does not make an interface usable.
    return !address.isNull() && !address.isLinkLocal() && !address.isLoopback();
}

bool isUsable(const InterfaceDescription &iface)
{
    return iface.up && iface.running && !iface.loopback &&
           std::any_of(iface.addresses.cbegin(), iface.addresses.cend(), isUsableAddress);
}

} // namespace

QStringList parseDefaultRouteInterfaces(const QString &routeTable)
{
    QStringList names;
    const QStringList lines = routeTable.split(u'\n');
    for (const QString &line : lines) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, separated by
        // tabs, with trailing blanks on every line.
        const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
        // Blank lines have fewer than four fields. The header line's "Destination" is not
        // hexadecimal, so destinationOk drops it below.
        if (fields.size() < 4)
            continue;
        bool destinationOk = false;
        // A default route reads "00000000", which parses to 0. Flags "0003" hold both up and
        // gateway and pass, while "0001" (up, no gateway, a directly attached subnet) is skipped.
        const uint destination = fields.at(1).toUInt(&destinationOk, 16);
        bool flagsOk = false;
        const uint flags = fields.at(3).toUInt(&flagsOk, 16);
        if (!destinationOk || !flagsOk || destination != 0)
            continue;
        if ((flags & (routeUp | routeGateway)) != (routeUp | routeGateway))
            continue;
        // Several default routes on one interface, with different metrics for example, still give
        // its name once.
        if (!names.contains(fields.at(0)))
            names.append(fields.at(0));
    }
    return names;
}

ConnectionState classifyConnection(const QList<InterfaceDescription> &ifaces,
                                   const QStringList &defaultRouteInterfaces)
{
    ConnectionState state;
    // Any usable interface makes the state online; only a usable interface that carries a default
    // route makes it routed. A default route on an unusable interface counts for nothing.
    bool routed = false;
    for (const InterfaceDescription &iface : ifaces) {
        if (!isUsable(iface))
            continue;
        state.isOnline = true;
        if (defaultRouteInterfaces.contains(iface.name))
            routed = true;
    }
    state.isLanConnection = state.isOnline && !routed;
    return state;
}

ConnectionState applyReachability(ConnectionState classified,
                                  QNetworkInformation::Reachability reachability)
{
    // Offline and LAN-only states pass through unchanged. Only a routed "online" meeting
    // Disconnected becomes the default, all-false state; every other reachability leaves it as it
    // is.
    const bool routedOnline = classified.isOnline && !classified.isLanConnection;
    if (routedOnline && reachability == QNetworkInformation::Reachability::Disconnected)
        return ConnectionState{};
    return classified;
}

QList<InterfaceDescription> readSystemInterfaces()
{
    QList<InterfaceDescription> result;
    // Every address entry is copied unfiltered; isUsable does the filtering.
    const QList<QNetworkInterface> ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : ifaces) {
        InterfaceDescription description;
        description.name = iface.name();
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        description.up = flags.testFlag(QNetworkInterface::IsUp);
        description.running = flags.testFlag(QNetworkInterface::IsRunning);
        description.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            description.addresses.append(entry.ip());
        result.append(description);
    }
    return result;
}

QStringList readDefaultRouteInterfaces(const QString &routeTableFile)
{
    QFile file(routeTableFile);
    // An unreadable file yields no default route, so usable interfaces then classify as LAN-only.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The table is plain ASCII; readAll() reads files such as those under /proc that report a
    // size of 0.
    return parseDefaultRouteInterfaces(QString::fromLatin1(file.readAll()));
}

SystemConnectionQuery::SystemConnectionQuery(QString routeTableFile)
    : m_routeTableFile(std::move(routeTableFile))
{}

ConnectionState SystemConnectionQuery::query()
{
    // The backend load is attempted once; a failed load is not retried on later queries.
    if (!m_reachabilityTried) {
        m_reachabilityTried = true;
        m_reachabilityLoaded =
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    ConnectionState state =
        classifyConnection(readSystemInterfaces(), readDefaultRouteInterfaces(m_routeTableFile));
    // The instance is asked for only after a successful load, and supports() guards against a
    // backend that lacks Reachability.
    const QNetworkInformation *information =
        m_reachabilityLoaded ? QNetworkInformation::instance() : nullptr;
    if (information != nullptr && information->supports(QNetworkInformation::Feature::Reachability))
        state = applyReachability(state, information->reachability());
    return state;
}

} // namespace brindle::platform
