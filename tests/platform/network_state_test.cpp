/*
 * Tests how the connection state is worked out. classifyConnection judges interface descriptions
 * against the names of interfaces that carry a default route. parseDefaultRouteInterfaces and
 * readDefaultRouteInterfaces get those names from the kernel's routing table text.
 * applyReachability then lets Qt's reachability report take away a routed connection.
 * SystemConnectionQuery joins these steps for the real machine, given the path of a route table.
 * The resulting state is two flags, isOnline and isLanConnection.
 */
#include "platform/network_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brindle::platform;

namespace {

QHostAddress address(const char *text)
{
    return QHostAddress(QString::fromLatin1(text));
}

// The order of InterfaceDescription's fields, as the table shows, is name, up, running, loopback,
// then the addresses. So usable() makes an interface that is up, running and not loopback.
InterfaceDescription usable(const QString &name, const char *ip)
{
    return InterfaceDescription{name, true, true, false, {address(ip)}};
}

// The flags are isOnline then isLanConnection, the order describe prints. A connection without a
// default route counts as online with the LAN flag set, while a routed connection is online
// without it.
const ConnectionState offline{false, false};
const ConnectionState lan{true, true};
const ConnectionState online{true, false};

// Comparing these strings rather than the structs makes a failure message show both flags.
std::string describe(ConnectionState state)
{
    return std::string("online=") + (state.isOnline ? "1" : "0") +
           " lan=" + (state.isLanConnection ? "1" : "0");
}

// An interface counts only if it is up, running, not loopback, and has an address that is neither
// loopback nor link-local. With no such interface the result is offline, whatever the routes say.
// With one, the result is online only if a route names a counting interface. A route on a down or
// unknown interface, or differing in case, gives lan.
TEST(ClassifyConnection, Table)
{
    const QString eth0 = QStringLiteral("eth0");
    const QString wlan0 = QStringLiteral("wlan0");
    const QString lo = QStringLiteral("lo");
    const InterfaceDescription loopback{lo, true, true, true, {address("127.0.0.1")}};
    const InterfaceDescription down{eth0, false, false, false, {address("192.168.1.5")}};
    const InterfaceDescription upNotRunning{eth0, true, false, false, {address("192.168.1.5")}};
    const InterfaceDescription linkLocalOnly{
        eth0, true, true, false, {address("169.254.10.20"), address("fe80::1")}};
    const InterfaceDescription linkLocalAndReal{
        eth0, true, true, false, {address("fe80::1"), address("10.0.0.7")}};
    const InterfaceDescription noAddress{eth0, true, true, false, {}};
    const InterfaceDescription wlanDown{wlan0, false, false, false, {address("192.168.1.9")}};
    // A non-loopback interface that carries only a loopback address is no connection.
    const InterfaceDescription loopbackAddress{eth0, true, true, false, {address("127.0.0.2")}};

    struct Case
    {
        const char *name;
        QList<InterfaceDescription> interfaces;
        QStringList routes;
        ConnectionState expected;
    };
    const std::vector<Case> cases = {
        {"no interfaces", {}, {eth0}, offline},
        {"loopback only, even with a route", {loopback}, {lo}, offline},
        {"down", {down}, {eth0}, offline},
        {"up but not running", {upNotRunning}, {eth0}, offline},
        {"link-local IPv4 and IPv6 only", {linkLocalOnly}, {eth0}, offline},
        {"link-local IPv6 only", {{eth0, true, true, false, {address("fe80::abcd")}}}, {}, offline},
        {"no address", {noAddress}, {eth0}, offline},
        {"only a loopback address", {loopbackAddress}, {eth0}, offline},
        {"real address with default route",
         {loopback, usable(eth0, "192.168.1.5")},
         {eth0},
         online},
        {"real address without default route", {loopback, usable(eth0, "192.168.1.5")}, {}, lan},
        {"real IPv6 address without default route", {usable(eth0, "fd00::2")}, {}, lan},
        {"link-local beside a real address", {linkLocalAndReal}, {eth0}, online},
        {"route on another interface that is down",
         {usable(eth0, "192.168.1.5"), wlanDown},
         {wlan0},
         lan},
        {"route on a down interface, nothing else usable", {wlanDown, loopback}, {wlan0}, offline},
        {"route names an interface that does not exist",
         {usable(eth0, "10.0.0.7")},
         {QStringLiteral("ppp0")},
         lan},
        {"several interfaces, route on the second",
         {loopback, usable(eth0, "192.168.1.5"), usable(wlan0, "10.1.2.3")},
         {wlan0},
         online},
        {"several interfaces, no route",
         {usable(eth0, "192.168.1.5"), usable(wlan0, "10.1.2.3")},
         {},
         lan},
        {"route name compared exactly",
         {usable(eth0, "192.168.1.5")},
         {QStringLiteral("ETH0")},
         lan},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionState state = classifyConnection(c.interfaces, c.routes);
        EXPECT_EQ(describe(state), describe(c.expected));
    }
}

// The first line is the header. A row counts when its destination is 00000000 and its flags
// contain both the bits the case names call up and gateway (0003). Extra bits, as in 0013, are
// allowed. Names come out once each, in the order first seen. CR LF and a missing final newline
// are accepted, and rows with bad hex are skipped.
TEST(ParseDefaultRouteInterfaces, Table)
{
    // As the kernel writes it: tab-separated with a run of trailing blanks.
    const QString header = QStringLiteral(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT"
        "                                                       \n");
    // Builds one row from the interface, destination and flags given. The other columns stay
    // fixed, so only those three decide a case.
    const auto line = [](const char *iface, const char *destination, const char *flags) -> QString {
        return QString::fromLatin1(iface) + u'\t' + QString::fromLatin1(destination) +
               QStringLiteral("\t0100A8C0\t") + QString::fromLatin1(flags) +
               QStringLiteral("\t0\t0\t100\t00000000\t0\t0\t0      \n");
    };

    struct Case
    {
        const char *name;
        QString text;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), {}},
        {"header only", header, {}},
        {"default route", header + line("eth0", "00000000", "0003"), {QStringLiteral("eth0")}},
        {"default route among others",
         header + line("eth0", "0001A8C0", "0001") + line("wlan0", "00000000", "0003") +
             line("eth0", "000200C0", "0001"),
         {QStringLiteral("wlan0")}},
        {"extra flag bits", header + line("eth0", "00000000", "0013"), {QStringLiteral("eth0")}},
        {"default route without the gateway flag", header + line("ppp0", "00000000", "0001"), {}},
        {"default route that is not up", header + line("eth0", "00000000", "0002"), {}},
        {"gateway route to a network", header + line("eth0", "0000000A", "0003"), {}},
        {"two default routes, one name twice",
         header + line("eth0", "00000000", "0003") + line("wlan0", "00000000", "0003") +
             line("eth0", "00000000", "0003"),
         {QStringLiteral("eth0"), QStringLiteral("wlan0")}},
        {"no trailing newline, CRLF lines",
         QStringLiteral("Iface\tDestination\tGateway\tFlags\r\neth1\t00000000\t01\t0003"),
         {QStringLiteral("eth1")}},
        {"garbage", QStringLiteral("not a routing table\n\x01\x02 zz\n\n   \n"), {}},
        {"bad numbers",
         header + line("eth0", "0000000G", "0003") + line("eth1", "00000000", "xy"),
         {}},
        {"too few fields", QStringLiteral("eth0\t00000000\t0100A8C0\n"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDefaultRouteInterfaces(c.text), c.expected);
    }
}

// Only Disconnected turns a routed connection ({true,false}) into offline. A LAN connection is
// kept even when Disconnected, and Online never raises an offline state.
TEST(ApplyReachability, OnlyDisconnectedTakesAwayARoutedConnection)
{
    using R = QNetworkInformation::Reachability;
    struct Case
    {
        ConnectionState classified;
        R reachability;
        ConnectionState expected;
    };
    const std::vector<Case> cases = {
        {online, R::Disconnected, offline},
        {online, R::Unknown, online},
        {online, R::Local, online},
        {online, R::Site, online},
        {online, R::Online, online},
        {lan, R::Disconnected, lan},
        {lan, R::Online, lan},
        {offline, R::Online, offline},
        {offline, R::Unknown, offline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.classified) + " reachability " +
                     std::to_string(static_cast<int>(c.reachability)));
        EXPECT_EQ(describe(applyReachability(c.classified, c.reachability)), describe(c.expected));
    }
}

// A missing file gives an empty list, the same as a table with no default route.
TEST(ReadDefaultRouteInterfaces, ReadsAFileAndTreatsAMissingOneAsNoRoute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("route"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Iface\tDestination\tGateway\tFlags\nenp3s0\t00000000\t0101A8C0\t0003\n");
    file.close();

    EXPECT_EQ(readDefaultRouteInterfaces(path), QStringList{QStringLiteral("enp3s0")});
    EXPECT_TRUE(readDefaultRouteInterfaces(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

// With no route table there is no default route, so the state must be offline or lan, and both
// flags are equal either way. The query is run twice so that a repeated call is checked as well.
TEST(SystemConnectionQuery, UnreadableRouteTableIsNeverARoutedConnection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SystemConnectionQuery query(dir.filePath(QStringLiteral("missing")));
    // Whatever this machine's interfaces are, without a default route it is at most on a LAN.
    for (int i = 0; i < 2; ++i) {
        const ConnectionState state = query.query();
        EXPECT_EQ(state.isOnline, state.isLanConnection) << describe(state);
    }
}

} // namespace
