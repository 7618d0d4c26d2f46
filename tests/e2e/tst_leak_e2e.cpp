// The leak lab on the root path: charon over VICI in the client namespace of leak-lab.sh, an
// outside host on IPv4 and IPv6 behind the server, and a capture on the server's end of the
// client's link that counts what left the client in clear. The "app" is this program started
// again with --app: VpnService with its kill switch on ViciVpnFacility and a preferences file,
// driven by lines on its standard input, so that it can be killed with SIGKILL like the real one.
// The functions run in declaration order and build on each other's state.
#include "plugins/json_file_key_value_store.h"
#include "plugins/nftables_kill_switch.h"
#include "plugins/vici_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_secure_store.h"
#include "support/await.h"
#include "support/tunnel_lab.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace veln;
using namespace veln::test;

namespace {

constexpr int kDpdDelaySeconds = 2;
// Generous bounds for waits, not assertions of speed.
constexpr int kSettleMs = 30000;

// ---- the app: one VpnService on the real facility, commands on stdin, reports on stdout ----

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int runApp(const QString &preferencesFile)
{
    const std::optional<TunnelLab> lab = TunnelLab::fromEnvironment();
    if (!lab)
        return 2;
    JsonFileKeyValueStore store(preferencesFile);
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    PreferencesService preferences(store, secureStore);
    await(preferences.init());
    // The keychain of this stand-in lives in memory: the server and its secret are set again at
    // every start, as the catalogue would give them.
    ServerModel good = lab->server(1);
    ServerModel silent = good;
    silent.id = 9;
    silent.serverAddress = lab->value(QStringLiteral("UNREACHABLE_ADDR"));
    preferences.setServer(good);
    BackendAnalyticsService analytics(backend);
    ViciVpnFacility facility(ViciVpnFacility::Options{lab->clientVici(), lab->caCertificate(), 0, kDpdDelaySeconds});
    VpnService service(preferences, analytics, facility);
    QObject context;
    QObject::connect(
        service.onChange(), &VpnStatusBroadcast::changed, &context,
        [](VpnStatus status) { say(QStringLiteral("status %1").arg(int(status))); }, Qt::QueuedConnection);
    QObject::connect(&service.killSwitch(), &KillSwitch::blockingChanged, &context,
                     [&service] { say(QStringLiteral("blocking %1").arg(int(service.killSwitch().blocking()))); });
    await(service.init(), 60000);
    say(QStringLiteral("ready %1 %2").arg(int(service.status())).arg(int(service.killSwitch().blocking())));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &context, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            QCoreApplication::quit(); // the test went away: quit, leaving tunnel and block
            return;
        }
        for (const QByteArray &raw : QByteArray(buffer, int(n)).split('\n')) {
            const QByteArray command = raw.trimmed();
            if (command == "connect" || command == "connect-silent") {
                service.setServer(command == "connect" ? good : silent);
                await(service.connect(), 60000);
            } else if (command == "disconnect") {
                await(service.disconnect(true), 60000);
            } else if (command == "switch-off" || command == "switch-on") {
                await(service.setBlockOutsideTunnel(command == "switch-on"), 60000);
            } else {
                continue;
            }
            say(QStringLiteral("done ") + QString::fromUtf8(command));
        }
    });
    return QCoreApplication::exec();
}

// ---- the test ----

struct Counts
{
    QHash<QString, int> values;
    int operator[](const char *key) const { return values.value(QString::fromLatin1(key), -1); }
    int probesInClear() const
    {
        int sum = 0;
        for (const char *key : {"icmp4", "tcp4", "udp4", "icmp6", "tcp6", "udp6"})
            sum += (*this)[key];
        return sum;
    }
};

} // namespace

class TestLeakE2e : public QObject
{
    Q_OBJECT
private:
    std::optional<TunnelLab> m_lab;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_app;
    QStringList m_reports;

    QString labScript() const { return qEnvironmentVariable("VELN_E2E_LAB_SCRIPT"); }

    // One row of leak-lab.sh: the probes, the capture, and its counts (printed for the record).
    Counts row(const QString &name, double holdSeconds = 0)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(labScript(),
                      {QStringLiteral("row"), qEnvironmentVariable("VELN_E2E_LAB"), name, QString::number(holdSeconds)});
        process.waitForFinished(60000);
        const QString line = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        std::printf("leak row %-40s %s\n", qPrintable(name + QLatin1Char(':')), qPrintable(line));
        std::fflush(stdout);
        Counts counts;
        for (const QString &pair : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals > 0)
                counts.values.insert(pair.left(equals), pair.mid(equals + 1).toInt());
        }
        return counts;
    }

    bool clientHasTable() const
    {
        QProcess process;
        process.start(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), m_lab->value(QStringLiteral("CLI_NS")),
                       QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                       NftablesKillSwitch::tableName});
        process.waitForFinished(10000);
        return process.exitCode() == 0;
    }

    bool machineHasTable() const
    {
        QProcess process;
        process.start(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("tables")});
        process.waitForFinished(10000);
        return process.readAllStandardOutput().contains(NftablesKillSwitch::tableName.toUtf8());
    }

    void startApp()
    {
        m_reports.clear();
        m_app = std::make_unique<QProcess>();
        m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(m_app.get(), &QProcess::readyReadStandardOutput, m_app.get(), [this] {
            while (m_app->canReadLine())
                m_reports << QString::fromUtf8(m_app->readLine()).trimmed();
        });
        m_app->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--app"), m_dir.filePath(QStringLiteral("preferences.json"))});
        QVERIFY(m_app->waitForStarted());
        QVERIFY2(waitForReport(QStringLiteral("ready")), qPrintable(m_reports.join(QLatin1Char('|'))));
    }

    bool waitForReport(const QString &prefix, int timeoutMs = kSettleMs)
    {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(m_reports.cbegin(), m_reports.cend(),
                                   [&](const QString &r) { return r.startsWith(prefix); });
            },
            timeoutMs);
    }

    // Sends a command and waits for the app to have handled it.
    bool send(const QString &command)
    {
        m_reports.removeIf([&](const QString &r) { return r == QStringLiteral("done ") + command; });
        m_app->write((command + QLatin1Char('\n')).toUtf8());
        return waitForReport(QStringLiteral("done ") + command, 60000);
    }

    bool waitForStatus(VpnStatus status, int timeoutMs = kSettleMs)
    {
        const QString wanted = QStringLiteral("status %1").arg(int(status));
        return QTest::qWaitFor(
            [&] {
                return !m_reports.filter(QStringLiteral("status ")).isEmpty()
                       && m_reports.filter(QStringLiteral("status ")).last() == wanted;
            },
            timeoutMs);
    }

    void forgetReports() { m_reports.clear(); }

    void killApp()
    {
        m_app->kill(); // SIGKILL: nothing of the app runs after it
        m_app->waitForFinished(10000);
        m_app.reset();
    }

    bool lab(const QString &command) { return m_lab->run(command); }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(QStringLiteral("no leak lab here: ") + qEnvironmentVariable("VELN_E2E_SKIP")));
        m_lab = TunnelLab::fromEnvironment();
        QVERIFY2(m_lab, "VELN_E2E_LAB must name a lab built by leak-lab.sh (run through run-e2e.sh)");
        QVERIFY(!m_lab->value(QStringLiteral("OUTSIDE4")).isEmpty());
        QVERIFY(m_dir.isValid());
    }

    void cleanupTestCase()
    {
        if (m_app && m_app->state() == QProcess::Running) {
            send(QStringLiteral("disconnect"));
            m_app->closeWriteChannel();
            m_app->waitForFinished(10000);
        }
    }

    // Without a tunnel every probe crosses the link in clear: the capture can see a leak.
    void control()
    {
        const Counts counts = row(QStringLiteral("control"));
        for (const char *key : {"icmp4", "tcp4", "udp4", "icmp6", "tcp6", "udp6", "dns"})
            QVERIFY2(counts[key] > 0, key);
    }

    void connectedNothingInClear()
    {
        startApp();
        QVERIFY(send(QStringLiteral("connect")));
        QVERIFY(waitForStatus(VpnStatus::Connected));
        const Counts counts = row(QStringLiteral("connected"));
        QCOMPARE(counts.probesInClear(), 0);
        QCOMPARE(counts["dns"], 0);
        QCOMPARE(counts["other"], 0);
        QVERIFY(clientHasTable());
        QVERIFY2(!machineHasTable(), "the block reached the machine's own namespace");
    }

    void serverKilledNothingInClearUntilDisconnect()
    {
        forgetReports();
        QVERIFY(lab(QStringLiteral("kill-responder")));
        QVERIFY(waitForStatus(VpnStatus::Disconnected));
        const Counts counts = row(QStringLiteral("server killed"));
        QCOMPARE(counts.probesInClear(), 0);
        QCOMPARE(counts["dns"], 0);
        QCOMPARE(counts["other"], 0);
        QVERIFY(lab(QStringLiteral("start-responder")));
    }

    void deliberateDisconnectClearAgain()
    {
        QVERIFY(send(QStringLiteral("disconnect")));
        QVERIFY(!clientHasTable());
        const Counts counts = row(QStringLiteral("after disconnect"));
        for (const char *key : {"icmp4", "tcp4", "udp4", "icmp6", "tcp6", "udp6"})
            QVERIFY2(counts[key] > 0, key);
    }

    void connectingToASilentServerOnlyIke()
    {
        forgetReports();
        QVERIFY(send(QStringLiteral("connect-silent")));
        QVERIFY(waitForStatus(VpnStatus::Connecting));
        const Counts counts = row(QStringLiteral("connecting to a silent server"), 1.5);
        QCOMPARE(counts.probesInClear(), 0);
        QCOMPARE(counts["dns"], 0);
        QCOMPARE(counts["other"], 0);
        QVERIFY2(counts["ike"] > 0, "no IKE towards the silent server");
        QVERIFY(send(QStringLiteral("disconnect")));
        QVERIFY(waitForStatus(VpnStatus::Disconnected));
    }

    void switchOffDropLeavesTrafficFree()
    {
        QVERIFY(send(QStringLiteral("switch-off")));
        forgetReports();
        QVERIFY(send(QStringLiteral("connect")));
        QVERIFY(waitForStatus(VpnStatus::Connected));
        QVERIFY(!clientHasTable());
        const Counts connected = row(QStringLiteral("connected, switch off"));
        // IPv6 is held back by the facility while the server assigns none, switch or no switch.
        // (The lab's stand-in for the network's resolver is the server's own address, which
        // charon keeps outside the tunnel: only the switch keeps that query in.)
        QCOMPARE(connected.probesInClear(), 0);
        forgetReports();
        QVERIFY(lab(QStringLiteral("kill-responder")));
        QVERIFY(waitForStatus(VpnStatus::Disconnected));
        const Counts dropped = row(QStringLiteral("server killed, switch off"));
        for (const char *key : {"icmp4", "tcp4", "udp4"})
            QVERIFY2(dropped[key] > 0, key);
        QVERIFY(lab(QStringLiteral("start-responder")));
        QVERIFY(send(QStringLiteral("disconnect")));
        QVERIFY(send(QStringLiteral("switch-on")));
    }

    // Killed while connected: tunnel and block stay. The tunnel then drops with nobody to see
    // it, and the block still holds; the next start finds it, keeps it and connects again.
    void crashWhileConnected()
    {
        forgetReports();
        QVERIFY(send(QStringLiteral("connect")));
        QVERIFY(waitForStatus(VpnStatus::Connected));
        killApp();
        QVERIFY(clientHasTable());
        QCOMPARE(row(QStringLiteral("app killed, tunnel up")).probesInClear(), 0);
        QVERIFY(lab(QStringLiteral("kill-responder")));
        QVERIFY(QTest::qWaitFor([&] { return !m_lab->clientSa(ViciVpnFacility::connectionName); }, kSettleMs));
        const Counts dropped = row(QStringLiteral("app killed, tunnel dropped"));
        QCOMPARE(dropped.probesInClear(), 0);
        QCOMPARE(dropped["dns"], 0);
        QVERIFY(lab(QStringLiteral("start-responder")));

        startApp();
        QVERIFY2(m_reports.contains(QStringLiteral("blocking 1")), qPrintable(m_reports.join(QLatin1Char('|'))));
        QVERIFY(waitForStatus(VpnStatus::Connected));
        QCOMPARE(row(QStringLiteral("started again, reconnected")).probesInClear(), 0);
        QVERIFY(send(QStringLiteral("disconnect")));
        QVERIFY(!clientHasTable());
        QVERIFY(row(QStringLiteral("after disconnect, again")).probesInClear() > 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--app") == 0)
        return runApp(QString::fromLocal8Bit(argv[2]));
    TestLeakE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leak_e2e.moc"
