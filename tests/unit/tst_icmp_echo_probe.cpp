// The server list's round-trip measurement against the kernel: ICMP echo datagram sockets to
// loopback. As root the test first moves into a network namespace of its own (only a loopback
// interface), where it may set ping_group_range and ignore echoes without touching the
// machine's settings, and where no probe can leave the machine whatever the test does.
#include "providers/server_list_model.h"
#include "services/ping/icmp_echo_probe.h"
#include "services/ping/server_ping_scheduler.h"
#include "utils/system_clock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veln;
using namespace std::chrono_literals;

namespace {

bool g_isolated = false;

// unshare(CLONE_NEWNET) and bring the new namespace's loopback interface up.
bool isolateNetwork()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    return up;
}

bool writeSysctl(const char *path, const QByteArray &value)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
}

int refusingOpener(int)
{
    errno = EACCES;
    return -1;
}

int measure(const QString &address, IcmpEchoProbe::SocketOpener opener, std::chrono::milliseconds timeout)
{
    SystemClock clock;
    IcmpEchoProbe probe{QHostAddress(address), clock, timeout, std::move(opener)};
    QSignalSpy finished(&probe, &IcmpEchoProbe::finished);
    probe.start();
    // finished() never comes from start() itself.
    if (!finished.isEmpty())
        return -1000;
    if (!finished.wait(10000) || finished.size() != 1)
        return -2000;
    return finished.first().first().toInt();
}

} // namespace

class IcmpEchoProbeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("groupRange"); // ping_group_range in the private namespace
        QTest::addColumn<bool>("ignoreEchoes");     // icmp_echo_ignore_all in the private namespace
        QTest::addColumn<bool>("refusingOpener");   // the socket cannot be opened (seam)
        QTest::addColumn<bool>("measured");
        QTest::newRow("loopback answers") << "127.0.0.1" << QByteArray("0 2147483647") << false << false << true;
        QTest::newRow("another loopback address answers")
            << "127.0.0.53" << QByteArray("0 2147483647") << false << false << true;
        QTest::newRow("our group may not open the socket") << "127.0.0.1" << QByteArray("1 0") << false << false << false;
        QTest::newRow("no answer within the time-out")
            << "127.0.0.1" << QByteArray("0 2147483647") << true << false << false;
        QTest::newRow("the socket cannot be opened") << "127.0.0.1" << QByteArray() << false << true << false;
    }

    void roundTrip()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, groupRange);
        QFETCH(bool, ignoreEchoes);
        QFETCH(bool, refusingOpener);
        QFETCH(bool, measured);
        if (!groupRange.isEmpty() || ignoreEchoes) {
            if (!g_isolated)
                QSKIP("needs root and a network namespace of its own");
            QVERIFY(writeSysctl("/proc/sys/net/ipv4/ping_group_range", groupRange));
            QVERIFY(writeSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", ignoreEchoes ? "1" : "0"));
        }
        const IcmpEchoProbe::SocketOpener opener =
            refusingOpener ? IcmpEchoProbe::SocketOpener(::refusingOpener) : IcmpEchoProbe::openEchoSocket;
        const int ms = measure(address, opener, 300ms);
        if (measured)
            QVERIFY2(ms >= 1, qPrintable(QString::number(ms)));
        else
            QCOMPARE(ms, -1);
    }

    // The list's rows through the real measurement: the loopback server gets a figure; a
    // server outside loopback gets "unknown" under the development configuration's
    // loopback-only rule, without a socket being opened for it.
    void listRowsMeasured()
    {
        if (!g_isolated)
            QSKIP("needs root and a network namespace of its own");
        QVERIFY(writeSysctl("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"));
        QVERIFY(writeSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "0"));
        int opened = 0;
        auto countingOpener = [&opened](int family) {
            ++opened;
            return IcmpEchoProbe::openEchoSocket(family);
        };
        SystemClock clock;
        ServerListModel model(ServerPingScheduler::icmpProber(AppConfig::PingTargets::Loopback, clock, countingOpener, 2s),
                              clock);
        QList<ServerModel> servers(3);
        servers[0].id = 1;
        servers[0].serverAddress = QStringLiteral("127.0.0.1");
        servers[1].id = 2;
        servers[1].serverAddress = QStringLiteral("192.0.2.10");
        servers[2].id = 3;
        servers[2].serverAddress = QStringLiteral("vpn.example");
        model.setServers(servers);
        QSignalSpy changed(&model, &ServerListModel::dataChanged);
        model.setVisibleRows(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 10000);
        QVERIFY(model.index(0).data(ServerListModel::PingRole).toInt() >= 1);
        QCOMPARE(model.index(1).data(ServerListModel::PingRole).toInt(), -1);
        QCOMPARE(model.index(2).data(ServerListModel::PingRole).toInt(), -1);
        QCOMPARE(opened, 1);
    }
};

int main(int argc, char **argv)
{
    // Before any thread exists: a network namespace belongs to the thread that enters it.
    g_isolated = isolateNetwork();
    QCoreApplication app(argc, argv);
    IcmpEchoProbeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_icmp_echo_probe.moc"
