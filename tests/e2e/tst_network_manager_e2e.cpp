#include "platform/vpn_facility_error.h"
#include "plugins/network_manager_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/reconnect/network_monitor.h"
#include "services/reconnect/sleep_monitor.h"
#include "services/vpn_service.h"
#include "utils/system_clock.h"
#include "utils/clock.h"
#include "support/test_log_console.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/network_manager_lab.h"
#include "support/tunnel_lab.h"
#include "utils/log_console.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace veln;
using namespace veln::test;

namespace {
// Generous bounds for waits (not assertions of speed): charon-nm retransmits for 3 s.
constexpr int kSettleMs = 30000;
} // namespace

// VpnService on NetworkManagerVpnFacility, in a process of an unprivileged user, against a real
// NetworkManager + charon-nm and a strongSwan responder (tests/e2e/nm-lab.sh). Each "run of the
// app" has its own connection to the system bus, so a restart is a new client to NetworkManager.
// The functions run in declaration order and build on each other's state.
class TestNetworkManagerE2e : public QObject
{
    Q_OBJECT
private:
    std::optional<NetworkManagerLab> m_lab;
    FakeKeyValueStore m_store;
    FakeSecureStore m_secureStore;
    FakeAnalyticsBackend m_backend;
    std::unique_ptr<PreferencesService> m_preferences;
    std::unique_ptr<BackendAnalyticsService> m_analytics;
    QString m_busName;
    std::unique_ptr<NetworkManagerVpnFacility> m_facility;
    std::unique_ptr<VpnService> m_service;
    std::unique_ptr<QObject> m_listener;
    QList<VpnStatus> m_seen; // what a queued listener received
    int m_notPermitted = 0;  // permission refusals the service announced
    QStringList m_lines;
    int m_observer = 0;
    int m_runs = 0;

    void forget()
    {
        m_seen.clear();
        m_lines.clear();
        m_notPermitted = 0;
    }

    bool waitFor(VpnStatus status, int timeoutMs = kSettleMs)
    {
        return QTest::qWaitFor([&] { return !m_seen.isEmpty() && m_seen.last() == status; }, timeoutMs);
    }

    // Starts a run of the app: its own bus connection, facility and service, initialised.
    void startApp()
    {
        m_busName = QStringLiteral("veln-run-%1").arg(++m_runs);
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName);
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        NetworkManagerVpnFacility::Options options;
        options.caCertificateFile = m_lab->caCertificate();
        options.bus = bus;
        m_facility = std::make_unique<NetworkManagerVpnFacility>(options);
        m_service = std::make_unique<VpnService>(*m_preferences, *m_analytics, *m_facility);
        m_listener = std::make_unique<QObject>();
        QObject::connect(
            m_service->onChange(), &VpnStatusBroadcast::changed, m_listener.get(),
            [this](VpnStatus status) { m_seen << status; }, Qt::QueuedConnection);
        m_service->setNotPermittedListener([this] { ++m_notPermitted; });
        await(m_service->init());
    }

    // Connects to the lab's server and sees traffic pass through the tunnel; what the run saw up
    // to then is forgotten, so the test reads only what follows.
    void connectWithTraffic()
    {
        forget();
        m_service->setServer(m_lab->server());
        await(m_service->connect());
        QVERIFY(waitFor(VpnStatus::Connected));
        QVERIFY(m_lab->ping());
        forget();
    }

    // Ends the run: everything of it is gone, its bus connection closed (as when the process exits).
    void quitApp()
    {
        settleCleanUps();
        m_listener.reset();
        m_service.reset();
        m_facility.reset();
        QDBusConnection::disconnectFromBus(m_busName);
    }

    // A profile clean-up still waiting for its answer when the bus connection closes would wait
    // for ever; the test lets it finish, as a run that goes on would.
    void settleCleanUps()
    {
        if (m_facility)
            QVERIFY(QTest::qWaitFor([this] { return m_facility->cleanUpsRunning() == 0; }, kSettleMs));
    }

    // Whether NetworkManager still holds this user's profile (by its fixed UUID).
    bool profileExists(const QString &uuid)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                                           QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                                           QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                                           QStringLiteral("GetConnectionByUuid"));
        call << uuid;
        return QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName).call(call).type()
               == QDBusMessage::ReplyMessage;
    }

    // Asks root in the lab for what this user may not do (nm-lab.sh's switch folder).
    bool askLab(const QString &what)
    {
        const QString base = m_lab->value(QStringLiteral("SWITCH_DIR")) + QLatin1Char('/') + what;
        QFile::remove(base + QStringLiteral(".done"));
        QFile request(base + QStringLiteral(".request"));
        if (!request.open(QIODevice::WriteOnly))
            return false;
        request.close();
        return QTest::qWaitFor([&] { return QFile::exists(base + QStringLiteral(".done")); }, kSettleMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(QStringLiteral("no NetworkManager lab here: ") + qEnvironmentVariable("VELN_E2E_SKIP")));
        m_lab = NetworkManagerLab::fromEnvironment();
        QVERIFY2(m_lab, "VELN_NM_LAB must name a lab built by nm-lab.sh (run through run-nm-e2e.sh)");
        // The point is an ordinary user: root would pass polkit without any rule.
        QVERIFY2(getuid() != 0, "the facility must be driven by an unprivileged user");
        m_observer = test::testLogConsole().addObserver([this](const QString &line) { m_lines << line; });
        m_preferences = std::make_unique<PreferencesService>(m_store, m_secureStore);
        QCoro::waitFor(m_preferences->init());
        // The tunnel itself; the kill switch has its own lab (tst_leak_e2e).
        m_preferences->setBlockOutsideTunnel(false);
        m_analytics = std::make_unique<BackendAnalyticsService>(m_backend);
        startApp();
        QVERIFY(!m_facility->networkManagerVersion().isEmpty());
        QCOMPARE(m_service->status(), VpnStatus::Disconnected);
    }

    void cleanupTestCase()
    {
        if (m_lab)
            m_lab->setPermitted(true);
        if (m_service && m_service->status() != VpnStatus::Disconnected) {
            await(m_service->disconnect(false));
            waitFor(VpnStatus::Disconnected);
        }
        settleCleanUps();
        if (m_observer)
            test::testLogConsole().removeObserver(m_observer);
    }

    void aMissingPluginIsNamed()
    {
        QTemporaryDir empty;
        NetworkManagerVpnFacility::Options options;
        options.bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName);
        options.pluginDirectories = {empty.path()};
        NetworkManagerVpnFacility facility(options);
        try {
            await(facility.initialise());
            QFAIL("initialise() took NetworkManager without strongSwan's plug-in");
        } catch (const VpnFacilityError &error) {
            QVERIFY2(error.message().contains(QLatin1String("strongswan-nm")), qPrintable(error.message()));
        }
    }

    void connectBringsUpATunnelThatCarriesTraffic()
    {
        forget();
        QVERIFY(m_lab->virtualAddress().isEmpty());
        QVERIFY(!m_lab->serverSa());
        QVERIFY2(!m_lab->ping(), "the inside address answers outside the tunnel");
        m_service->setServer(m_lab->server());
        await(m_service->connect());
        QVERIFY(waitFor(VpnStatus::Connected));
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Connected}));
        QCOMPARE(m_backend.events.last().name, QStringLiteral("connect_to_vpn"));
        QVERIFY(profileExists(m_facility->profileUuid()));

        const QString address = m_lab->virtualAddress();
        QVERIFY2(!address.isEmpty(), "no virtual IP from the pool on the client");
        const auto before = m_lab->serverSa();
        QVERIFY2(before, "the responder has no SA");
        QVERIFY(m_lab->ping());
        const auto after = m_lab->serverSa();
        QVERIFY(after);
        qInfo("virtual IP %s; responder's CHILD_SA bytes %lld -> %lld", qPrintable(address),
              TunnelLab::childBytes(*before), TunnelLab::childBytes(*after));
        QVERIFY2(TunnelLab::childBytes(*after) > TunnelLab::childBytes(*before), "no bytes through the tunnel");

        for (const QString &line : m_lines)
            QVERIFY2(!line.contains(m_lab->value("VPN_PASSWORD")), "the password reached a log line");
    }

    // The app quits with the tunnel up and starts again: the new run finds the tunnel, shows it
    // connected, and follows it down when asked to disconnect.
    void aRestartFindsTheTunnelAndFollowsIt()
    {
        QCOMPARE(m_service->status(), VpnStatus::Connected);
        const QString uuid = m_facility->profileUuid();
        quitApp();
        QVERIFY2(m_lab->ping(), "the tunnel went down with the app");

        forget();
        startApp();
        QCOMPARE(m_service->status(), VpnStatus::Connected);
        QVERIFY(waitFor(VpnStatus::Connected));
        QCOMPARE(m_seen, QList<VpnStatus>{VpnStatus::Connected});
        QCOMPARE(m_facility->state(), FacilityState::Connected);
        QVERIFY(!m_facility->activeConnectionPath().isEmpty());
        QCOMPARE(m_service->server()->serverAddress, m_lab->value("SERVER_ADDR"));

        forget();
        await(m_service->disconnect(true));
        QVERIFY(waitFor(VpnStatus::Disconnected));
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Disconnecting, VpnStatus::Disconnected}));
        QVERIFY(QTest::qWaitFor([&] { return !profileExists(uuid); }, kSettleMs));
        QVERIFY(QTest::qWaitFor([&] { return !m_lab->serverSa(); }, kSettleMs));
        QVERIFY(QTest::qWaitFor([&] { return m_lab->virtualAddress().isEmpty(); }, kSettleMs));
        QVERIFY(!m_lab->ping()); // the inside address answers only through the tunnel
    }

    void refusedAttemptsEndDisconnected_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<VpnStatus>>("seen");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("notPermitted");
        QTest::newRow("wrong password") << "password" << QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Disconnected}
                                        << "VpnService: error ❌" << 0;
        QTest::newRow("no polkit rule") << "permission" << QList<VpnStatus>{}
                                        << "VpnService: connect error - permission denied" << 1;
    }
    void refusedAttemptsEndDisconnected()
    {
        QFETCH(QString, kind);
        QFETCH(QList<VpnStatus>, seen);
        QFETCH(QString, logged);
        QFETCH(int, notPermitted);
        ServerModel server = m_lab->server();
        if (kind == QLatin1String("password"))
            server.password = QStringLiteral("not-the-password");
        if (kind == QLatin1String("permission"))
            QVERIFY(m_lab->setPermitted(false));
        forget();
        m_service->setServer(server);
        await(m_service->connect()); // returns: nothing waits on a prompt
        if (!seen.isEmpty())
            QVERIFY(waitFor(VpnStatus::Disconnected));
        QTest::qWait(200); // a report that should not come would arrive now
        QCOMPARE(m_seen, seen);
        QCOMPARE(m_service->status(), VpnStatus::Disconnected);
        QCOMPARE(m_notPermitted, notPermitted);
        const bool found =
            std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &line) { return line.startsWith(logged); });
        QVERIFY2(found, qPrintable(m_lines.join(QLatin1Char('\n'))));
        if (kind == QLatin1String("password")) {
            // What charon-nm says: the login failure, mostly after a failed connection and now
            // and then only after NetworkManager has ended the attempt; the facility waits for it.
            const QString failure = m_facility->lastFailure();
            qInfo("failure reported: %s", qPrintable(failure));
            QVERIFY2(failure.startsWith(QLatin1String("login failed")), qPrintable(failure));
        }
        QVERIFY(m_lab->setPermitted(true));
        QVERIFY(QTest::qWaitFor([&] { return !profileExists(m_facility->profileUuid()); }, kSettleMs));
        QVERIFY(QTest::qWaitFor([&] { return !m_lab->serverSa(); }, kSettleMs));
        QVERIFY(m_lab->virtualAddress().isEmpty());
    }

    // With the permission back, the same run connects again (nothing stuck from the refusals).
    void afterTheRefusalsAConnectionStillComesUp()
    {
        connectWithTraffic();
        if (QTest::currentTestFailed())
            return;
        await(m_service->disconnect(true));
        QVERIFY(waitFor(VpnStatus::Disconnected));
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Disconnecting, VpnStatus::Disconnected}));
    }

    // The uplink goes away under the tunnel and comes back (NetworkManager takes the VPN down
    // with it: strongSwan's plug-in of this Debian cannot keep it across the change). The
    // automatic reconnect holds the status at connecting, hears NetworkManager's StateChanged on
    // the system bus when the uplink is back, and brings the tunnel up again at once.
    void aTunnelTakenDownWithItsUplinkComesBackByItself()
    {
        const auto nmcli = [](const QStringList &arguments) {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(QStringLiteral("nmcli"), arguments);
            const bool done = process.waitForFinished(30000) && process.exitCode() == 0;
            if (!done)
                qWarning("nmcli %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), process.readAll().constData());
            return done;
        };
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName);
        SystemClock clock;
        AutoReconnect reconnect(*m_service, *m_facility, clock, {},
                                [probe = m_lab->tunnelProbe()](std::chrono::milliseconds patience) {
                                    return probe.answers(patience);
                                });
        NetworkMonitor network(bus, true);
        QVERIFY(network.followsNetworkManager());
        QObject::connect(&network, &NetworkMonitor::changed, &reconnect, &AutoReconnect::networkChanged);
        forget();
        m_service->setServer(m_lab->server());
        await(m_service->connect());
        QVERIFY(waitFor(VpnStatus::Connected));
        QTest::qWait(int(AutoReconnect::kOwnChanges.count()) + 2000); // the tunnel's own changes are checked
        QVERIFY(m_lab->ping());
        forget();

        QVERIFY(nmcli({QStringLiteral("device"), QStringLiteral("disconnect"), QStringLiteral("veth-c")}));
        QVERIFY(QTest::qWaitFor([&] { return reconnect.state() != AutoReconnect::State::Up; }, kSettleMs));
        QCOMPARE(m_service->status(), VpnStatus::Connecting);
        QTest::qWait(3000); // attempts without an uplink fail and back off
        QElapsedTimer sinceUplink;
        sinceUplink.start();
        QVERIFY(nmcli({QStringLiteral("device"), QStringLiteral("connect"), QStringLiteral("veth-c")}));
        QVERIFY2(QTest::qWaitFor([&] { return m_service->status() == VpnStatus::Connected; }, kSettleMs),
                 "the tunnel did not come back by itself");
        QVERIFY(QTest::qWaitFor([&] { return m_lab->ping(); }, kSettleMs));
        qInfo("from the uplink back to traffic through the tunnel: %lld ms (%d attempt(s) in all)",
              sinceUplink.elapsed(), reconnect.attempts());
        QVERIFY2(!m_seen.contains(VpnStatus::Disconnected), "the status read disconnected meanwhile");
        // Taken down from outside the app (as the desktop's network menu does): the user's word.
        forget();
        QVERIFY(nmcli(
            {QStringLiteral("connection"), QStringLiteral("down"), QStringLiteral("uuid"), m_facility->profileUuid()}));
        QVERIFY(waitFor(VpnStatus::Disconnected));
        QTest::qWait(3000);
        QCOMPARE(m_service->status(), VpnStatus::Disconnected);
        QCOMPARE(reconnect.state(), AutoReconnect::State::Idle);
    }

    // The server restarts (killed, started again with none of its SAs). charon-nm runs no
    // dead-peer detection, so NetworkManager keeps the VPN activated; the automatic reconnect's
    // periodic check finds the tunnel dead and makes it anew, the status reading connecting
    // (never disconnected) meanwhile.
    void aServerRestartIsFollowedByItself()
    {
        SystemClock clock;
        AutoReconnect reconnect(*m_service, *m_facility, clock, {},
                                [probe = m_lab->tunnelProbe()](std::chrono::milliseconds patience) {
                                    return probe.answers(patience);
                                });
        connectWithTraffic();
        if (QTest::currentTestFailed())
            return;

        QVERIFY(askLab(QStringLiteral("kill-responder")));
        QVERIFY(askLab(QStringLiteral("start-responder")));
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        QVERIFY2(QTest::qWaitFor([&] { return m_seen.contains(VpnStatus::Connecting); },
                                 int(AutoReconnect::kLivenessInterval.count()) + kSettleMs),
                 "the dead tunnel was never found");
        QVERIFY2(waitFor(VpnStatus::Connected), "the tunnel did not come back by itself");
        const qint64 toConnected = sinceRestart.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return m_lab->ping(); }, kSettleMs));
        qInfo("from the server's restart to connected: %lld ms, to traffic through the tunnel: %lld ms "
              "(checks every %lld ms; %d attempt(s))",
              toConnected, sinceRestart.elapsed(), qint64(AutoReconnect::kLivenessInterval.count()),
              reconnect.attempts());
        QVERIFY2(!m_seen.contains(VpnStatus::Disconnected), "the status read disconnected meanwhile");
        QCOMPARE(reconnect.state(), AutoReconnect::State::Up);
        forget();
        await(m_service->disconnect(true));
        QVERIFY(waitFor(VpnStatus::Disconnected));
    }

    // Sleep and resume, told by logind's stand-in on the lab's system bus. NetworkManager hears it
    // too and sleeps (its state reads asleep) but keeps the uplink and the VPN, so on resume the
    // tunnel is checked: after a sleep in which the server forgot it, it is found dead and made
    // anew, the status reading connecting (never disconnected) meanwhile; after one without, it
    // is left alone.
    void resumeChecksTheTunnelAndMendsADeadOne_data()
    {
        QTest::addColumn<bool>("serverForgot");
        QTest::newRow("the server forgot the tunnel") << true;
        QTest::newRow("nothing happened meanwhile") << false;
    }
    void resumeChecksTheTunnelAndMendsADeadOne()
    {
        QFETCH(bool, serverForgot);
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("python3-dbusmock is not installed (scripts/setup installs it)");
        QVERIFY2(askLab(QStringLiteral("logind")), "logind's stand-in did not come up");
        const auto watch = watchTheTunnel();
        const auto disconnected = endDisconnected();
        QVERIFY(watch->sleep.isFollowing());
        QVERIFY(connectAndSettle());
        forget();

        QVERIFY(askLab(QStringLiteral("sleep")));
        if (serverForgot) {
            QVERIFY(askLab(QStringLiteral("kill-responder")));
            QVERIFY(askLab(QStringLiteral("start-responder")));
        }
        QTest::qWait(2000); // asleep
        QElapsedTimer sinceResume;
        // Where the time goes: the reconnect's steps (its check, the teardown, the new attempt)
        // and the facility's, NetworkManager's VPN states among them, each at its moment after
        // resume.
        QStringList steps;
        const int stepObserver = test::testLogConsole().addObserver([&](const QString &line) {
            if (sinceResume.isValid()
                && (line.startsWith(QLatin1String("AutoReconnect:"))
                    || line.startsWith(QLatin1String("NetworkManagerVpnFacility:"))))
                steps << QStringLiteral("%1 ms %2").arg(sinceResume.elapsed(), 6).arg(line);
        });
        QLoggingCategory::setFilterRules(QStringLiteral("veln.networkmanagervpnfacility.debug=true"));
        const auto stopSteps = qScopeGuard([stepObserver] {
            test::testLogConsole().removeObserver(stepObserver);
            QLoggingCategory::setFilterRules(QString());
        });
        sinceResume.start();
        QVERIFY(askLab(QStringLiteral("wake")));
        const QString verdict = serverForgot ? QStringLiteral("AutoReconnect: the tunnel is dead after sleep")
                                             : QStringLiteral("AutoReconnect: the tunnel is alive after sleep");
        QVERIFY2(QTest::qWaitFor([&] { return m_lines.contains(verdict); }, kSettleMs),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        QVERIFY2(QTest::qWaitFor([&] { return watch->reconnect.state() == AutoReconnect::State::Up; }, kSettleMs),
                 "the tunnel did not come back after resume");
        if (serverForgot)
            QVERIFY(waitFor(VpnStatus::Connected));
        QCOMPARE(m_service->status(), VpnStatus::Connected);
        const qint64 toConnected = sinceResume.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return m_lab->ping(); }, kSettleMs));
        qInfo("from resume to connected: %lld ms, to traffic through the tunnel: %lld ms (%d attempt(s))", toConnected,
              sinceResume.elapsed(), watch->reconnect.attempts());
        qInfo("after resume:\n%s", qPrintable(steps.join(QLatin1Char('\n'))));
        QCOMPARE(watch->reconnect.attempts(), serverForgot ? 1 : 0);
        QCOMPARE(m_seen,
                 serverForgot ? (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Connected}) : QList<VpnStatus>{});
        forget();
        await(m_service->disconnect(true));
        QVERIFY(waitFor(VpnStatus::Disconnected));
    }

    // The server refuses the credentials while the tunnel is wanted (it restarted, and the
    // password the app holds, the catalogue's too, is no longer the one it knows): one attempt,
    // one fetch of the catalogue, one more attempt, then it stops and the status reads
    // disconnected with the refusal as the reason; charon-nm starts no IKE_SA after that. A
    // login failure charon-nm reports only after NetworkManager has ended the attempt still
    // counts as the refusal it is (no third attempt).
    void refusedCredentialsStopWithoutARetryStorm()
    {
        const auto watch = watchTheTunnel();
        const auto disconnected = endDisconnected();
        QVERIFY(connectAndSettle());
        ServerModel stale = m_lab->server();
        stale.password = QStringLiteral("not-the-password");
        m_service->setServer(stale);
        watch->catalogue = stale;
        forget();
        const qint64 logMark = QFileInfo(m_lab->value(QStringLiteral("CHARON_NM_LOG"))).size();

        QVERIFY(askLab(QStringLiteral("kill-responder")));
        QVERIFY(askLab(QStringLiteral("start-responder")));
        QVERIFY2(QTest::qWaitFor([&] { return watch->reconnect.state() == AutoReconnect::State::Stopped; },
                                 int(AutoReconnect::kLivenessInterval.count()) + 2 * kSettleMs),
                 "the reconnect never stopped");
        QVERIFY(waitFor(VpnStatus::Disconnected));
        const int initiatesAtStop = ikeInitiatesSince(logMark);
        QTest::qWait(40000); // a storm would show here
        const int initiates = ikeInitiatesSince(logMark);
        qInfo("after the refusal: %d IKE_SA initiated by charon-nm (%d of them after the stop), %d attempt(s), "
              "%d catalogue fetch(es); failure reported: %s",
              initiates, initiates - initiatesAtStop, watch->reconnect.attempts(), watch->catalogueFetches,
              qPrintable(m_facility->lastFailure()));
        QCOMPARE(watch->reconnect.stopReason(), ReconnectPolicy::StopReason::CredentialsRefused);
        QCOMPARE(watch->reconnect.attempts(), 2);
        QCOMPARE(initiates, watch->reconnect.attempts());
        QCOMPARE(initiates, initiatesAtStop);
        QCOMPARE(watch->catalogueFetches, 1);
        QCOMPARE(m_seen.count(VpnStatus::Disconnected), 1);
        QCOMPARE(m_service->status(), VpnStatus::Disconnected);
        QVERIFY2(m_facility->lastFailure().startsWith(QLatin1String("login failed")),
                 qPrintable(m_facility->lastFailure()));
        m_service->setServer(m_lab->server());
    }

    // The uplink's address is replaced in place (NetworkManager as root, as a new lease would do
    // it): traffic passes through the tunnel again by itself, over the same SA.
    void aChangedClientAddressIsFollowed()
    {
        const auto watch = watchTheTunnel();
        const auto disconnected = endDisconnected();
        QVERIFY(connectAndSettle());
        forget();
        const auto restore = qScopeGuard([this] { askLab(QStringLiteral("restore-address")); });
        QElapsedTimer sinceMove;
        sinceMove.start();
        QVERIFY(askLab(QStringLiteral("move-address")));
        QVERIFY2(QTest::qWaitFor([&] { return m_service->status() == VpnStatus::Connected && m_lab->ping(); },
                                 int(AutoReconnect::kLivenessInterval.count()) + kSettleMs),
                 "no traffic through the tunnel after the address changed");
        qInfo("from the address change to traffic through the tunnel: %lld ms (%d attempt(s))", sinceMove.elapsed(),
              watch->reconnect.attempts());
        // charon-nm moves the SA to the new address (MOBIKE): nothing dropped, nothing to show.
        QCOMPARE(watch->reconnect.attempts(), 0);
        QCOMPARE(m_seen, QList<VpnStatus>{});
        forget();
        await(m_service->disconnect(true));
        QVERIFY(waitFor(VpnStatus::Disconnected));
    }

private:
    // The app's reconnect as the composition root wires it: network and sleep followed on this
    // run's system bus, the app's probe aimed at the lab's inside address, a catalogue that answers `catalogue`.
    struct Watch
    {
        SystemClock clock;
        std::optional<ServerModel> catalogue;
        int catalogueFetches = 0;
        AutoReconnect reconnect;
        NetworkMonitor network;
        SleepMonitor sleep;

        Watch(TestNetworkManagerE2e &test, const QDBusConnection &bus)
            : reconnect(
                *test.m_service, *test.m_facility, clock,
                [this](qint64) -> QCoro::Task<std::optional<ServerModel>> {
                    ++catalogueFetches;
                    co_return catalogue;
                },
                [probe = test.m_lab->tunnelProbe()](std::chrono::milliseconds patience) {
                    return probe.answers(patience);
                })
            , network(bus, true)
            , sleep(bus)
        {
            QObject::connect(&network, &NetworkMonitor::changed, &reconnect, &AutoReconnect::networkChanged);
            QObject::connect(&sleep, &SleepMonitor::resumed, &reconnect, &AutoReconnect::resumed);
        }
    };

    std::unique_ptr<Watch> watchTheTunnel()
    {
        return std::make_unique<Watch>(*this, QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName));
    }

    // Connects to the lab's server and lets the tunnel's own changes pass, so that what follows
    // is the fault's.
    bool connectAndSettle()
    {
        forget();
        m_service->setServer(m_lab->server());
        await(m_service->connect());
        if (!waitFor(VpnStatus::Connected))
            return false;
        QTest::qWait(int(AutoReconnect::kOwnChanges.count()) + 2000);
        return m_lab->ping();
    }

    // Whatever a row did, the next one starts with no tunnel (a row that failed half-way may
    // have left its tunnel up).
    QScopeGuard<std::function<void()>> endDisconnected()
    {
        return QScopeGuard<std::function<void()>>([this] {
            if (m_service->status() == VpnStatus::Disconnected)
                return;
            await(m_service->disconnect(true));
            waitFor(VpnStatus::Disconnected);
        });
    }

    // IKE_SAs charon-nm set out to make since its log was `mark` bytes long.
    int ikeInitiatesSince(qint64 mark) const
    {
        QFile log(m_lab->value(QStringLiteral("CHARON_NM_LOG")));
        if (!log.open(QIODevice::ReadOnly) || !log.seek(mark))
            return -1;
        return int(log.readAll().count("initiating IKE_SA"));
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerE2e)
#include "tst_network_manager_e2e.moc"
