// The automatic reconnect against a real responder in the lab of tunnel-lab.sh: charon over VICI
// as root, the network followed from the client's own network namespace (rtnetlink), logind and
// the notification server played by python3-dbusmock on private buses.
//
// What must hold: a tunnel the user wants comes back by itself after the responder restarts,
// after the link was away longer than dead-peer detection, after the client's address changed
// and after a sleep in which the server forgot it; the status reads connecting meanwhile, never
// disconnected; the desktop is told of the drop and the return; credentials the server refuses
// end it after two attempts, not in a storm. The times printed are the lab's, not assertions.
#include "plugins/vici_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/reconnect/desktop_notifier.h"
#include "services/reconnect/network_monitor.h"
#include "services/reconnect/sleep_monitor.h"
#include "services/vpn_service.h"
#include "i18n/translator.h"
#include "support/test_translator.h"
#include "support/test_log_console.h"
#include "support/await.h"
#include "support/dbus_mock_service.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/tunnel_lab.h"
#include "utils/system_clock.h"
#include "utils/clock.h"
#include "utils/log_console.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <memory>

using namespace veln;
using namespace veln::test;

namespace {
constexpr int kDpdDelaySeconds = 2;
constexpr int kSettleMs = 45000; // bounds for waits, not assertions of speed

// Runs `make` inside the network namespace `ns` (sockets made there stay there), then returns.
template<typename Make>
auto inNetworkNamespace(const QString &ns, Make make)
{
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int lab = ::open(qPrintable(QStringLiteral("/var/run/netns/") + ns), O_RDONLY | O_CLOEXEC);
    const bool entered = home >= 0 && lab >= 0 && ::setns(lab, CLONE_NEWNET) == 0;
    auto made = make();
    if (entered)
        ::setns(home, CLONE_NEWNET);
    if (lab >= 0)
        ::close(lab);
    if (home >= 0)
        ::close(home);
    return made;
}

struct App
{
    const TunnelLab &lab;
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    PreferencesService preferences{store, secureStore};
    BackendAnalyticsService analytics{backend};
    ViciVpnFacility facility;
    VpnService service{preferences, analytics, facility};
    SystemClock clock;
    std::optional<ServerModel> catalogue; // what a fresh fetch of the catalogue answers
    int catalogueFetches = 0;
    AutoReconnect reconnect;
    std::unique_ptr<NetworkMonitor> network;
    SleepMonitor sleep;
    DesktopNotifier notifier;
    QObject listener;
    QList<VpnStatus> seen;

    App(const TunnelLab &lab, const DbusMockService &logind, const DbusMockService &notifications)
        : lab(lab)
        , facility(ViciVpnFacility::Options{lab.clientVici(), lab.caCertificate(), 0, kDpdDelaySeconds})
        , reconnect(
              service, facility, clock,
              [this](qint64) -> QCoro::Task<std::optional<ServerModel>> {
                  ++catalogueFetches;
                  co_return catalogue;
              },
              [this](std::chrono::milliseconds) -> QCoro::Task<bool> { co_return this->lab.run(QStringLiteral("ping")); },
              ReconnectPolicy(),
              // The route as the client's namespace has it (this process lives outside it).
              [this](const QString &) { return this->lab.run(QStringLiteral("has-route")); })
        , sleep(logind.connection())
        , notifier(notifications.connection(), test::testTranslator())
    {
        network = inNetworkNamespace(lab.value(QStringLiteral("CLI_NS")),
                                     [] { return std::make_unique<NetworkMonitor>(QDBusConnection(QString()), true); });
        QObject::connect(network.get(), &NetworkMonitor::changed, &reconnect, &AutoReconnect::networkChanged);
        QObject::connect(&sleep, &SleepMonitor::resumed, &reconnect, &AutoReconnect::resumed);
        QObject::connect(&reconnect, &AutoReconnect::dropped, &notifier, &DesktopNotifier::tunnelDropped);
        QObject::connect(&reconnect, &AutoReconnect::restored, &notifier, &DesktopNotifier::tunnelRestored);
        QObject::connect(&reconnect, &AutoReconnect::stopped, &notifier, &DesktopNotifier::reconnectStopped);
        QObject::connect(
            service.onChange(), &VpnStatusBroadcast::changed, &listener, [this](VpnStatus status) { seen << status; },
            Qt::QueuedConnection);
    }

    bool start()
    {
        try {
            await(preferences.init());
            await(service.init());
        } catch (const std::exception &error) {
            qWarning("the app did not start: %s", error.what());
            return false;
        }
        return true;
    }

    bool connectTo(const ServerModel &server)
    {
        service.setServer(server);
        await(service.connect());
        return settlesAt(VpnStatus::Connected);
    }

    bool settlesAt(VpnStatus status, int timeoutMs = kSettleMs)
    {
        return QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last() == status && service.status() == status; },
                               timeoutMs);
    }
};

} // namespace

class TestReconnectE2e : public QObject
{
    Q_OBJECT
private:
    std::optional<TunnelLab> m_lab;
    std::unique_ptr<DbusMockService> m_logind;
    std::unique_ptr<DbusMockService> m_notifications;
    FakeKeyValueStore m_languageStore;
    QStringList m_lines;
    int m_observer = 0;

    bool tunnelCarriesTraffic() const
    {
        const auto before = m_lab->clientSa(ViciVpnFacility::connectionName);
        if (!before || !m_lab->run(QStringLiteral("ping")))
            return false;
        const auto after = m_lab->clientSa(ViciVpnFacility::connectionName);
        return after && TunnelLab::childBytes(*after) > TunnelLab::childBytes(*before);
    }

    // The notification bodies the desktop was sent, oldest first.
    QStringList notificationTexts() const
    {
        QStringList texts;
        for (const QString &call : m_notifications->calls(QStringLiteral("/org/freedesktop/Notifications"))) {
            const QStringList fields = call.split(QLatin1Char('\x1f'));
            if (fields.first() == QLatin1String("Notify") && fields.size() >= 5)
                texts << fields.at(4); // app name, icon, summary, body
        }
        return texts;
    }

    int reconnectAttempts() const { return m_lines.count(QStringLiteral("VpnService: reconnect...")); }

    // Waits until ping goes through; the time it took, in ms (-1: it did not).
    qint64 msUntilTraffic(int timeoutMs = kSettleMs)
    {
        QElapsedTimer timer;
        timer.start();
        if (!QTest::qWaitFor([&] { return tunnelCarriesTraffic(); }, timeoutMs))
            return -1;
        return timer.elapsed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(QStringLiteral("no tunnel lab here: ") + qEnvironmentVariable("VELN_E2E_SKIP")));
        m_lab = TunnelLab::fromEnvironment();
        QVERIFY2(m_lab, "VELN_E2E_LAB must name a lab built by tunnel-lab.sh (run through run-e2e.sh)");
        m_logind =
            std::make_unique<DbusMockService>(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
        if (!m_logind->isRunning())
            QSKIP(qPrintable(m_logind->why()));
        m_notifications = std::make_unique<DbusMockService>(QStringLiteral("notification_daemon"),
                                                            QStringLiteral("org.freedesktop.Notifications"));
        if (!m_notifications->isRunning())
            QSKIP(qPrintable(m_notifications->why()));
        await(test::testTranslator().init(m_languageStore, QLocale(QLocale::English)));
        m_observer = test::testLogConsole().addObserver([this](const QString &line) { m_lines << line; });
    }

    void cleanupTestCase()
    {
        if (m_observer)
            test::testLogConsole().removeObserver(m_observer);
        m_notifications.reset();
        m_logind.reset();
    }

    void init() { m_lines.clear(); }

    // Whatever a row did, the next one starts from a lab with both charons up and no tunnel.
    void cleanup()
    {
        if (!m_lab)
            return;
        QVERIFY(m_lab->run(QStringLiteral("restore-address")));
        QVERIFY(m_lab->run(QStringLiteral("link-up")));
        QVERIFY(m_lab->run(QStringLiteral("start-responder")));
        {
            // A row that failed half-way may have left its tunnel up.
            App sweeper(*m_lab, *m_logind, *m_notifications);
            QVERIFY2(sweeper.start(), "the sweeper could not open charon's socket");
            if (sweeper.service.status() != VpnStatus::Disconnected) {
                sweeper.service.setServer(m_lab->server(1));
                await(sweeper.service.disconnect(false));
                QTRY_COMPARE_WITH_TIMEOUT(sweeper.service.status(), VpnStatus::Disconnected, 15000);
            }
        }
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!m_lab->clientSa(ViciVpnFacility::connectionName), 15000);
    }

    // Each fault while connected, with the lab's repair; the tunnel carries traffic again by
    // itself, the status never read disconnected. The time from the repair to traffic is printed.
    void aTunnelTheUserWantsComesBackByItself_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<int>("waitMs"); // with the fault in force
        QTest::addColumn<QStringList>("repair");
        QTest::addColumn<bool>("newTunnel"); // the old SA is gone: a reconnect (with its notices)
        QTest::newRow("responder killed and started again")
            << QStringList{"kill-responder"} << 0 << QStringList{"start-responder"} << true;
        QTest::newRow("link down longer than dead-peer detection, responder kept the SA")
            << QStringList{"link-down"} << (kDpdDelaySeconds + 6) * 1000 << QStringList{"link-up"} << false;
        QTest::newRow("link down longer than dead-peer detection, responder restarted meanwhile")
            << QStringList{"link-down", "kill-responder", "start-responder"} << (kDpdDelaySeconds + 6) * 1000
            << QStringList{"link-up"} << true;
        QTest::newRow("the client's address changed") << QStringList{"move-address"} << 0 << QStringList{} << false;
    }
    void aTunnelTheUserWantsComesBackByItself()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, waitMs);
        QFETCH(QStringList, repair);
        QFETCH(bool, newTunnel);
        App app(*m_lab, *m_logind, *m_notifications);
        QVERIFY(app.start());
        QVERIFY(app.connectTo(m_lab->server(1)));
        QVERIFY(tunnelCarriesTraffic());
        const QByteArray before = m_lab->clientSa(ViciVpnFacility::connectionName)->value("uniqueid");
        const int notificationsBefore = notificationTexts().size();
        app.seen.clear();

        for (const QString &command : fault)
            QVERIFY2(m_lab->run(command), qPrintable(command));
        QTest::qWait(waitMs);
        QElapsedTimer sinceRepair;
        sinceRepair.start();
        for (const QString &command : repair)
            QVERIFY2(m_lab->run(command), qPrintable(command));
        const qint64 toTraffic = msUntilTraffic();
        QVERIFY2(toTraffic >= 0, "the tunnel did not carry traffic again by itself");
        const qint64 total = sinceRepair.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(app.service.status(), VpnStatus::Connected, kSettleMs);
        qInfo("from the repair to traffic through the tunnel: %lld ms (%d reconnect attempt(s))", total,
              reconnectAttempts());

        QVERIFY2(!app.seen.contains(VpnStatus::Disconnected), "the status read disconnected meanwhile");
        const QByteArray after = m_lab->clientSa(ViciVpnFacility::connectionName)->value("uniqueid");
        QCOMPARE(after != before, newTunnel);
        const QStringList texts = notificationTexts().mid(notificationsBefore);
        if (newTunnel) {
            QCOMPARE(app.seen.first(), VpnStatus::Connecting);
            QCOMPARE(texts, (QStringList{test::testTranslator().translate(QStringLiteral("reconnect_dropped")),
                                         test::testTranslator().translate(QStringLiteral("reconnect_restored"))}));
        } else {
            QVERIFY(app.seen.isEmpty());
            QVERIFY(texts.isEmpty());
        }
        await(app.service.disconnect(true));
        QVERIFY(app.settlesAt(VpnStatus::Disconnected));
        QVERIFY(notificationTexts().size() == notificationsBefore + texts.size()); // none for the user's act
    }

    // Sleep and resume, told by logind's stand-in: after a sleep in which the server forgot the
    // tunnel, the check finds it dead and makes it anew; after one without, it is left alone.
    void resumeChecksTheTunnelAndMendsADeadOne_data()
    {
        QTest::addColumn<bool>("serverForgot");
        QTest::newRow("the server forgot the tunnel") << true;
        QTest::newRow("nothing happened meanwhile") << false;
    }
    void resumeChecksTheTunnelAndMendsADeadOne()
    {
        QFETCH(bool, serverForgot);
        App app(*m_lab, *m_logind, *m_notifications);
        QVERIFY(app.start());
        QVERIFY(app.sleep.isFollowing());
        QVERIFY(app.connectTo(m_lab->server(1)));
        const QByteArray before = m_lab->clientSa(ViciVpnFacility::connectionName)->value("uniqueid");
        const auto prepareForSleep = [&](bool sleeping) {
            return m_logind->emitSignal(QStringLiteral("/org/freedesktop/login1"),
                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                        QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {sleeping});
        };
        QVERIFY(prepareForSleep(true));
        QVERIFY(m_lab->run(QStringLiteral("link-down")));
        if (serverForgot) {
            QVERIFY(m_lab->run(QStringLiteral("kill-responder")));
            QVERIFY(m_lab->run(QStringLiteral("start-responder")));
        }
        QVERIFY(m_lab->run(QStringLiteral("link-up")));
        QElapsedTimer sinceResume;
        sinceResume.start();
        QVERIFY(prepareForSleep(false));
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.contains(QStringLiteral("AutoReconnect: the tunnel is alive after sleep"))
                                     || m_lines.contains(
                                         QStringLiteral("AutoReconnect: the tunnel is dead after sleep"))
                                     || m_lines.contains(QStringLiteral("AutoReconnect: the tunnel dropped")),
                                 kSettleMs);
        QVERIFY2(msUntilTraffic() >= 0, "the tunnel did not carry traffic after resume");
        QTRY_COMPARE_WITH_TIMEOUT(app.service.status(), VpnStatus::Connected, kSettleMs);
        qInfo("from resume to traffic through the tunnel: %lld ms", sinceResume.elapsed());
        const QByteArray after = m_lab->clientSa(ViciVpnFacility::connectionName)->value("uniqueid");
        QCOMPARE(after != before, serverForgot);
        if (!serverForgot)
            QVERIFY(m_lines.contains(QStringLiteral("AutoReconnect: the tunnel is alive after sleep")));
        await(app.service.disconnect(true));
        QVERIFY(app.settlesAt(VpnStatus::Disconnected));
    }

    // The server refuses the credentials (changed behind the client's back, and the catalogue
    // still has the old ones): one attempt, one fetch of the catalogue, one more attempt, then it
    // stops and says so; a minute later nothing more was tried.
    void refusedCredentialsStopWithoutARetryStorm()
    {
        App app(*m_lab, *m_logind, *m_notifications);
        QVERIFY(app.start());
        QVERIFY(app.connectTo(m_lab->server(1)));
        // The tunnel's own address came with it; its check is over before the responder goes.
        QTest::qWait(int(AutoReconnect::kSettleAfterChange.count()) + 3000);
        ServerModel stale = m_lab->server(1);
        stale.password = QStringLiteral("not-the-password");
        app.service.setServer(stale);
        app.catalogue = stale;
        const int notificationsBefore = notificationTexts().size();
        app.seen.clear();
        QVERIFY(m_lab->run(QStringLiteral("kill-responder")));
        QVERIFY(m_lab->run(QStringLiteral("start-responder")));
        QVERIFY(app.settlesAt(VpnStatus::Disconnected, 60000));
        QCOMPARE(app.reconnect.state(), AutoReconnect::State::Stopped);
        QCOMPARE(app.reconnect.stopReason(), ReconnectPolicy::StopReason::CredentialsRefused);
        QTest::qWait(60000);
        qInfo("initiates after the drop: %d, catalogue fetches: %d", reconnectAttempts(), app.catalogueFetches);
        QCOMPARE(reconnectAttempts(), 2);
        QCOMPARE(app.catalogueFetches, 1);
        QCOMPARE(app.seen.count(VpnStatus::Disconnected), 1);
        QCOMPARE(notificationTexts().mid(notificationsBefore),
                 (QStringList{test::testTranslator().translate(QStringLiteral("reconnect_dropped")),
                              test::testTranslator().translate(QStringLiteral("reconnect_stopped_credentials"))}));
    }
};

QTEST_GUILESS_MAIN(TestReconnectE2e)
#include "tst_reconnect_e2e.moc"
