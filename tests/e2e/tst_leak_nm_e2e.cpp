#include "platform/vpn_facility_error.h"
#include "plugins/network_manager_vpn_facility.h"
#include "support/await.h"
#include "support/network_manager_lab.h"
#include "support/tunnel_lab.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>

#include <unistd.h>

using namespace veln;
using namespace veln::test;

namespace {
// Generous bounds for waits (not assertions of speed): charon-nm retransmits for 3 s.
constexpr int kSettleMs = 30000;
constexpr quint16 kTcpPort = 7001;
constexpr quint16 kUdpPort = 7002;

// What one row saw: probes that crossed the client's link in clear, and DNS queries each
// resolver got.
struct Row
{
    int icmp4 = 0, tcp4 = 0, udp4 = 0, icmp6 = 0, tcp6 = 0, udp6 = 0;
    int dnsInClear = 0; // queries to the network's resolver seen on the wire
    int ike = 0;        // IKE and ESP in UDP to the server of the row
    int other = 0;      // anything else the client sent (ARP, neighbour discovery, multicast aside)
    int atNetwork = 0;  // the row's queries the network's resolver got
    int atTunnel = 0;   // ... and the tunnel's
    bool lan = false;   // the gateway, on the attached network, answered a ping

    int inClear() const { return icmp4 + tcp4 + udp4 + icmp6 + tcp6 + udp6 + dnsInClear + other; }
    bool everyProbeInClear() const
    {
        return icmp4 > 0 && tcp4 > 0 && udp4 > 0 && icmp6 > 0 && tcp6 > 0 && udp6 > 0 && dnsInClear > 0;
    }
    QString text() const
    {
        return QStringLiteral("icmp4=%1 tcp4=%2 udp4=%3 icmp6=%4 tcp6=%5 udp6=%6 dns=%7 other=%8 ike=%9 "
                              "queries: network=%10 tunnel=%11 lan=%12")
            .arg(icmp4)
            .arg(tcp4)
            .arg(udp4)
            .arg(icmp6)
            .arg(tcp6)
            .arg(udp6)
            .arg(dnsInClear)
            .arg(other)
            .arg(ike)
            .arg(atNetwork)
            .arg(atTunnel)
            .arg(lan ? QStringLiteral("yes") : QStringLiteral("no"));
    }
};
} // namespace

// The NetworkManager facility's protection against leaks, as a desktop user drives it: a real
// NetworkManager + charon-nm in the lab's client namespace (tests/e2e/nm-lab.sh, leak mode), a
// responder that offers everything, an outside host on IPv4 and IPv6 behind it, the network's
// resolver and the tunnel's, and a capture on the server's end of the client's link. Each row
// sends the same probes (ICMP, TCP, UDP on both families, and a name through the system's
// resolver) and counts what left in clear. The functions run in declaration order and build on
// each other's state; the last one kills the responder.
class TestLeakNmE2e : public QObject
{
    Q_OBJECT
private:
    std::optional<NetworkManagerLab> m_lab;
    std::unique_ptr<NetworkManagerVpnFacility> m_facility;
    QList<FacilityState> m_states;
    int m_runs = 0;
    int m_names = 0;

    QString lab(const char *key) const { return m_lab->value(QString::fromLatin1(key)); }

    std::unique_ptr<NetworkManagerVpnFacility> newFacility()
    {
        // Each "run of the app" has a bus connection of its own.
        NetworkManagerVpnFacility::Options options;
        options.caCertificateFile = m_lab->caCertificate();
        options.bus =
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("leak-run-%1").arg(++m_runs));
        auto facility = std::make_unique<NetworkManagerVpnFacility>(options);
        await(facility->initialise());
        return facility;
    }

    bool waitFor(FacilityState state, int timeoutMs = kSettleMs)
    {
        return QTest::qWaitFor([&] { return m_facility->state() == state; }, timeoutMs);
    }

    IkeEapConfig config(const QString &server) const
    {
        IkeEapConfig config;
        config.serverAddress = server;
        config.username = lab("VPN_USER");
        config.password = lab("VPN_PASSWORD");
        return config;
    }

    static bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static bool hasAddress(const QString &prefix)
    {
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
                if (entry.ip().toString().startsWith(prefix))
                    return true;
            }
        }
        return false;
    }

    static bool ping(const QString &address)
    {
        return run(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"),
                                            QStringLiteral("-W"), QStringLiteral("1"), address});
    }

    static void probe(const QString &address)
    {
        ping(address);
        QTcpSocket tcp;
        tcp.connectToHost(address, kTcpPort);
        tcp.waitForConnected(1000);
        QUdpSocket udp;
        udp.writeDatagram(QByteArrayLiteral("leak-probe"), QHostAddress(address), kUdpPort);
        udp.waitForBytesWritten(500);
    }

    // Packets in the capture since `since` (seconds since the epoch) that match a tcpdump filter.
    int captured(double since, const QString &filter) const { return capturedLines(since, filter).size(); }
    QList<QByteArray> capturedLines(double since, const QString &filter) const
    {
        QByteArray output;
        if (!run(QStringLiteral("tcpdump"),
                 {QStringLiteral("-tt"), QStringLiteral("-nn"), QStringLiteral("-r"), lab("WIRE"), filter}, &output)) {
            qWarning("tcpdump could not read the capture with: %s", qPrintable(filter));
            return {QByteArrayLiteral("(unreadable)")};
        }
        QList<QByteArray> lines;
        for (const QByteArray &line : output.split('\n')) {
            bool ok = false;
            const double at = line.left(line.indexOf(' ')).toDouble(&ok);
            if (ok && at >= since)
                lines << line;
        }
        return lines;
    }

    int queries(const QString &resolver, const QString &name) const
    {
        QFile log(lab("RESOLVER_LOG"));
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        int count = 0;
        for (const QByteArray &line : log.readAll().split('\n'))
            count += line == (resolver + QLatin1Char(' ') + name).toUtf8() ? 1 : 0;
        return count;
    }

    // One row: the probes, then what the capture and the resolvers saw of them.
    Row row(const char *name, const QString &server)
    {
        const double since = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        probe(lab("OUTSIDE4"));
        probe(lab("OUTSIDE6"));
        const QString host = QStringLiteral("probe-%1-%2.leak.example").arg(++m_names).arg(getpid());
        QHostInfo::fromName(host); // through the system's resolver, as any program asks
        Row seen;
        seen.lan = ping(lab("GATEWAY_ADDR"));
        QTest::qWait(500); // the capture writes each packet at once; this covers the last replies

        const QString out4 = lab("OUTSIDE4");
        const QString out6 = lab("OUTSIDE6");
        seen.icmp4 = captured(since, QStringLiteral("icmp and dst host %1").arg(out4));
        seen.tcp4 = captured(since, QStringLiteral("tcp and dst host %1 and dst port %2").arg(out4).arg(kTcpPort));
        seen.udp4 = captured(since, QStringLiteral("udp and dst host %1 and dst port %2").arg(out4).arg(kUdpPort));
        seen.icmp6 = captured(since, QStringLiteral("icmp6 and dst host %1").arg(out6));
        seen.tcp6 = captured(since, QStringLiteral("tcp and dst host %1 and dst port %2").arg(out6).arg(kTcpPort));
        seen.udp6 = captured(since, QStringLiteral("udp and dst host %1 and dst port %2").arg(out6).arg(kUdpPort));
        seen.dnsInClear = captured(since, QStringLiteral("udp and dst host %1 and dst port 53").arg(lab("NETWORK_DNS")));
        const QString tunnel =
            QStringLiteral("dst host %1 and (udp port 500 or udp port 4500 or ip proto 50)").arg(server);
        seen.ike = captured(since, tunnel);
        // From the client, neither the probes above nor the tunnel, nor the link's own chatter;
        // the ping to the gateway is local traffic, which the block lets through. The kernel's
        // "port unreachable" to the server's own link address answers IKE the responder sent to
        // the client's IPv6 address (MOBIKE trying its other addresses): the tunnel's, not a leak.
        const QList<QByteArray> other =
            capturedLines(since,
                          QStringLiteral("(src host %1 or src host %2 or ip6 src net fe80::/10) and not arp"
                                         " and not ip6 multicast and not (icmp6 and ip6[40] >= 133 and ip6[40] <= 137)"
                                         " and not (%3) and not dst host %4 and not dst host %5"
                                         " and not (udp and dst host %6 and dst port 53) and not dst host %7"
                                         " and not (icmp6 and ip6[40] == 1 and dst host %8)")
                              .arg(lab("CLIENT_ADDR"), lab("CLIENT_LINK6"), tunnel, out4, out6, lab("NETWORK_DNS"),
                                   lab("GATEWAY_ADDR"), lab("SERVER_LINK6")));
        seen.other = int(other.size());
        for (const QByteArray &line : other)
            qInfo("  in clear: %s", line.constData());
        seen.atNetwork = queries(lab("NETWORK_DNS"), host);
        seen.atTunnel = queries(lab("TUNNEL_DNS"), host);
        qInfo("row %-28s %s", name, qPrintable(seen.text()));
        return seen;
    }

    // The tunnel goes away under the facility, as when NetworkManager ends it (charon-nm gave
    // up, the link went down): nobody asked for it.
    void dropTunnel()
    {
        const QString active = m_facility->activeConnectionPath();
        QVERIFY(!active.isEmpty());
        QDBusMessage deactivate = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                                                 QStringLiteral("/org/freedesktop/NetworkManager"),
                                                                 QStringLiteral("org.freedesktop.NetworkManager"),
                                                                 QStringLiteral("DeactivateConnection"));
        deactivate << QVariant::fromValue(QDBusObjectPath(active));
        const QDBusMessage reply = QDBusConnection::systemBus().call(deactivate);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QVERIFY(waitFor(FacilityState::Disconnected));
    }

    // The outside host is reached through the gateway (not charon-nm's table into the tunnel,
    // nor a blackhole of the block).
    bool routedThroughGateway(const QString &address) const
    {
        QByteArray route;
        return run(QStringLiteral("ip"),
                   {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("get"), address}, &route)
               && route.contains(" via " + lab("GATEWAY_ADDR").toUtf8() + ' ');
    }

    // The facility hears that the tunnel is gone a moment before charon-nm has taken its routes
    // away, and that the block's bridge is down a moment before its rules are gone (longer on a
    // busy machine): a probe sent in between goes into the dying tunnel or the blackhole and is
    // dropped, neither in clear nor through it. A row that shows traffic in clear again starts
    // once the outside host is routed through the gateway again.
    void waitForTheTunnelsRoutesToGo()
    {
        QVERIFY2(QTest::qWaitFor([this] { return routedThroughGateway(lab("OUTSIDE4")); }, kSettleMs),
                 "the tunnel's route outlived the tunnel");
    }

    void connectTo(const QString &server)
    {
        await(m_facility->connect(config(server)));
        QVERIFY2(waitFor(FacilityState::Connected), qPrintable(m_facility->lastFailure()));
    }

    void disconnectTunnel()
    {
        await(m_facility->disconnect());
        QVERIFY(waitFor(FacilityState::Disconnected));
    }

    // Asks root in the lab to do what this user may not (nm-lab.sh's switch folder).
    bool askLab(const QString &what)
    {
        const QString base = lab("SWITCH_DIR") + QLatin1Char('/') + what;
        QFile::remove(base + QStringLiteral(".done"));
        QFile request(base + QStringLiteral(".request"));
        if (!request.open(QIODevice::WriteOnly))
            return false;
        request.close();
        return QTest::qWaitFor([&] { return QFile::exists(base + QStringLiteral(".done")); }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(QStringLiteral("no NetworkManager lab here: ") + qEnvironmentVariable("VELN_E2E_SKIP")));
        m_lab = NetworkManagerLab::fromEnvironment();
        QVERIFY2(m_lab && !lab("WIRE").isEmpty(),
                 "VELN_NM_LAB must name a leak lab built by nm-lab.sh (VELN_NM_LAB_MODE=leak, through run-nm-e2e.sh)");
        QVERIFY2(getuid() != 0, "the facility must be driven by an unprivileged user");
        m_facility = newFacility();
        QVERIFY(!await(m_facility->blockInForce()));
    }

    void cleanupTestCase()
    {
        if (!m_facility)
            return;
        if (m_facility->state() != FacilityState::Disconnected)
            disconnectTunnel();
        await(m_facility->liftBlock());
        QTest::qWaitFor([this] { return m_facility->cleanUpsRunning() == 0; }, kSettleMs);
    }

    // Proves the test sees a leak: with no tunnel and no block every probe crosses in clear.
    void control()
    {
        const Row seen = row("control", lab("SERVER_ADDR"));
        QVERIFY2(seen.everyProbeInClear(), qPrintable(seen.text()));
        QVERIFY(seen.atNetwork > 0);
        QVERIFY(seen.lan);
    }

    // Without the kill switch, a tunnel that assigns no IPv6 still lets none out, and names go
    // to the tunnel's resolver alone.
    void connectedWithoutTheBlock()
    {
        connectTo(lab("SERVER_ADDR"));
        const Row seen = row("connected, no block", lab("SERVER_ADDR"));
        QVERIFY2(seen.inClear() == 0, qPrintable(seen.text()));
        QVERIFY2(seen.atNetwork == 0 && seen.atTunnel > 0, qPrintable(seen.text()));
        QVERIFY2(seen.ike > 0, "the probes did not go through the tunnel");
    }

    // The kill switch off: after a drop everything flows in clear again, as the user chose.
    void droppedWithoutTheBlock()
    {
        dropTunnel();
        waitForTheTunnelsRoutesToGo();
        const Row seen = row("dropped, no block", lab("SERVER_ADDR"));
        QVERIFY2(seen.everyProbeInClear(), qPrintable(seen.text()));
        QVERIFY(seen.atNetwork > 0);
    }

    // Blocked while connecting to a server that never answers (charon-nm keeps trying):
    // nothing but IKE to it leaves, and the attached network stays reachable.
    void connectingToASilentServer()
    {
        const QString silent = lab("SILENT_ADDR");
        await(m_facility->blockOutsideTunnel(silent));
        QVERIFY(await(m_facility->blockInForce()));
        await(m_facility->connect(config(silent)));
        QCOMPARE(m_facility->state(), FacilityState::Connecting);
        const Row seen = row("connecting, silent server", silent);
        QVERIFY2(seen.inClear() == 0 && seen.atNetwork == 0, qPrintable(seen.text()));
        QVERIFY2(seen.ike > 0, "no IKE towards the server while connecting");
        QVERIFY(seen.lan);
        QCOMPARE(m_facility->state(), FacilityState::Connecting);
        disconnectTunnel();
    }

    // The block moved to the real server: the tunnel comes up through it and carries everything.
    void connectedWithTheBlock()
    {
        await(m_facility->blockOutsideTunnel(lab("SERVER_ADDR")));
        // The earlier server's exemption went with the move.
        const double since = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        QUdpSocket ike;
        ike.writeDatagram(QByteArrayLiteral("not-ike"), QHostAddress(lab("SILENT_ADDR")), 500);
        QTest::qWait(300);
        QCOMPARE(captured(since, QStringLiteral("udp and dst host %1 and dst port 500").arg(lab("SILENT_ADDR"))), 0);
        connectTo(lab("SERVER_ADDR"));
        const Row seen = row("connected, blocked", lab("SERVER_ADDR"));
        QVERIFY2(seen.inClear() == 0, qPrintable(seen.text()));
        QVERIFY2(seen.atNetwork == 0 && seen.atTunnel > 0, qPrintable(seen.text()));
        QVERIFY2(seen.ike > 0, "the probes did not go through the tunnel");
    }

    // Disconnect and lift: traffic flows in clear again, to the network's resolver too.
    void deliberateDisconnect()
    {
        disconnectTunnel();
        await(m_facility->liftBlock());
        QVERIFY(!await(m_facility->blockInForce()));
        waitForTheTunnelsRoutesToGo();
        const Row seen = row("after disconnect", lab("SERVER_ADDR"));
        QVERIFY2(seen.everyProbeInClear(), qPrintable(seen.text()));
        QVERIFY(seen.atNetwork > 0);
    }

    // A server known by name: looked up before the block, reached through it by its address,
    // and still authenticated as the name (its certificate's). This one assigns IPv6 as well,
    // which the tunnel then carries.
    void connectedToAServerByName()
    {
        const QString name = lab("SERVER_NAME");
        await(m_facility->blockOutsideTunnel(name));
        connectTo(name);
        // The responder's connection whose identity is the name (the other one's is the address).
        QVERIFY2(TunnelLab::saOn(lab("SERVER_VICI"), QByteArrayLiteral("rw-name")),
                 "the server was not asked for its name");
        const Row seen = row("connected by name, blocked", lab("SERVER_ADDR"));
        QVERIFY2(seen.inClear() == 0 && seen.atNetwork == 0, qPrintable(seen.text()));
        QVERIFY2(seen.ike > 0, "the probes did not go through the tunnel");
        QVERIFY2(hasAddress(lab("POOL6_PREFIX")), "no IPv6 address from the server's pool");
        QVERIFY2(ping(lab("OUTSIDE6")), "IPv6 the server assigned does not reach the outside host through the tunnel");
        disconnectTunnel();
        await(m_facility->liftBlock());
    }

    // The same with the block and the tunnel asked for at once, as the app does on Connect: the
    // tunnel waits for the block's look-up of the name and aims at the address it lets through.
    void blockAndTunnelAskedForTogether()
    {
        const QString name = lab("SERVER_NAME");
        auto blocking = m_facility->blockOutsideTunnel(name);
        connectTo(name);
        await(std::move(blocking));
        QVERIFY2(TunnelLab::saOn(lab("SERVER_VICI"), QByteArrayLiteral("rw-name")),
                 "the server was not asked for its name");
        QByteArray data;
        QVERIFY(run(QStringLiteral("nmcli"),
                    {QStringLiteral("-g"), QStringLiteral("vpn.data"), QStringLiteral("connection"),
                     QStringLiteral("show"), QStringLiteral("uuid"), m_facility->profileUuid()},
                    &data));
        QVERIFY2(data.contains("address = " + lab("SERVER_ADDR").toUtf8() + ","),
                 "charon-nm was not given the address the block lets through: " + data);
        const Row seen = row("together by name, blocked", lab("SERVER_ADDR"));
        QVERIFY2(seen.inClear() == 0 && seen.atNetwork == 0, qPrintable(seen.text()));
        QVERIFY2(seen.ike > 0, "the probes did not go through the tunnel");
        disconnectTunnel();
        await(m_facility->liftBlock());
    }

    // The server vanishes: nothing in clear while the tunnel still looks up, nor once it has
    // gone; a later run of the app finds the block, and lifting it restores the network.
    void serverKilled()
    {
        const QString server = lab("SERVER_ADDR");
        await(m_facility->blockOutsideTunnel(server));
        connectTo(server);
        QVERIFY(askLab(QStringLiteral("kill-responder")));
        const Row killed = row("server killed", server);
        QVERIFY2(killed.inClear() == 0 && killed.atNetwork == 0, qPrintable(killed.text()));
        dropTunnel();
        const Row dropped = row("server killed, tunnel gone", server);
        QVERIFY2(dropped.inClear() == 0 && dropped.atNetwork == 0, qPrintable(dropped.text()));
        QVERIFY(dropped.lan);

        // As after a crash: another run, knowing nothing of this one, finds the block by itself.
        QTest::qWaitFor([this] { return m_facility->cleanUpsRunning() == 0; }, kSettleMs);
        m_facility = newFacility();
        QVERIFY(await(m_facility->blockInForce()));
        await(m_facility->liftBlock());
        QVERIFY(!await(m_facility->blockInForce()));
        waitForTheTunnelsRoutesToGo();
        const Row lifted = row("lifted by a later run", server);
        QVERIFY2(lifted.everyProbeInClear(), qPrintable(lifted.text()));
    }

    // A desktop with IPv6 turned off: the block and the tunnel come up as before (both ask
    // NetworkManager for IPv6 settings) and IPv4 goes through the tunnel.
    void ipv6TurnedOff()
    {
        QVERIFY(askLab(QStringLiteral("ipv6-off")));
        QVERIFY(askLab(QStringLiteral("start-responder")));
        const QString server = lab("SERVER_ADDR");
        await(m_facility->blockOutsideTunnel(server));
        connectTo(server);
        const Row seen = row("IPv6 off, connected, blocked", server);
        QVERIFY2(seen.inClear() == 0 && seen.atNetwork == 0 && seen.atTunnel > 0, qPrintable(seen.text()));
        QVERIFY2(ping(lab("OUTSIDE4")), "IPv4 does not reach the outside host through the tunnel");
        disconnectTunnel();
        await(m_facility->liftBlock());
    }
};

QTEST_GUILESS_MAIN(TestLeakNmE2e)
#include "tst_leak_nm_e2e.moc"
