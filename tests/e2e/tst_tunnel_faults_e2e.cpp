// Faults of the tunnel's surroundings, against a real responder in the lab of tunnel-lab.sh:
// the responder restarted while connected, the client's link down for longer than dead-peer
// detection, the client's charon killed and started again (its VICI socket goes away and comes
// back), and two application instances racing for the one connection name "Veln VPN".
//
// What each side must report: the status follows what charon really holds. A tunnel that is gone
// ends as `disconnected` (through "error ❌" when charon itself went away), the same service
// connects again afterwards without a restart of the application, and an instance learns of a
// tunnel another one brought up or took down. A link that goes away without a route left is not
// the end of the tunnel: charon (MOBIKE) keeps the SA, marked stale, and sends nothing, not even
// dead-peer detection, until a route is back; the tunnel then carries traffic again, so it stays
// `connected` throughout. Only if the responder lost it meanwhile does the return of the link
// end it.
#include "plugins/vici_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/test_log_console.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/await.h"
#include "support/tunnel_lab.h"
#include "utils/log_console.h"

#include <QCoroTask>
#include <QTest>

#include <memory>

using namespace veln;
using namespace veln::test;

namespace {
constexpr int kDpdDelaySeconds = 2;
// Generous bounds for waits (not assertions of speed): the lab retransmits within 4.4 s, so
// dead-peer detection gives up after about 2 + 4.4 s.
constexpr int kSettleMs = 30000;

// One running application as far as the tunnel goes: its VpnService on its own facility, with
// its own preferences, and what its status broadcast carried.
struct Instance
{
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    PreferencesService preferences{store, secureStore};
    BackendAnalyticsService analytics{backend};
    ViciVpnFacility facility;
    VpnService service{preferences, analytics, facility};
    QObject listener;
    QList<VpnStatus> seen;

    explicit Instance(const TunnelLab &lab)
        : facility(ViciVpnFacility::Options{lab.clientVici(), lab.caCertificate(), 0, kDpdDelaySeconds})
    {
        QObject::connect(
            service.onChange(), &VpnStatusBroadcast::changed, &listener, [this](VpnStatus status) { seen << status; },
            Qt::QueuedConnection);
    }

    // False, with the reason on the console, when the preferences or the facility (charon's
    // socket) cannot be opened.
    bool start()
    {
        try {
            await(preferences.init());
            // The faults of the tunnel itself; the kill switch has its own lab (tst_leak_e2e).
            preferences.setBlockOutsideTunnel(false);
            await(service.init());
        } catch (const std::exception &error) {
            qWarning("the instance did not start: %s", error.what());
            return false;
        }
        return true;
    }

    // The broadcast (queued) carried `status` last; callers clear `seen` before the change.
    bool settlesAt(VpnStatus status, int timeoutMs = kSettleMs)
    {
        return QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last() == status && service.status() == status; },
                               timeoutMs);
    }
};

} // namespace

class TestTunnelFaultsE2e : public QObject
{
    Q_OBJECT
private:
    std::optional<TunnelLab> m_lab;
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

    int saCount() const { return m_lab->clientSa(ViciVpnFacility::connectionName) ? 1 : 0; }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(QStringLiteral("no tunnel lab here: ") + qEnvironmentVariable("VELN_E2E_SKIP")));
        m_lab = TunnelLab::fromEnvironment();
        QVERIFY2(m_lab, "VELN_E2E_LAB must name a lab built by tunnel-lab.sh (run through run-e2e.sh)");
        m_observer = test::testLogConsole().addObserver([this](const QString &line) { m_lines << line; });
    }

    void cleanupTestCase()
    {
        if (m_observer)
            test::testLogConsole().removeObserver(m_observer);
    }

    // Whatever a row did, the next one starts from a lab with both charons up and no tunnel.
    void cleanup()
    {
        if (!m_lab)
            return;
        // A sweep that fails is the row's failure: the next row would start from a lab that
        // still holds this one's tunnel (or lacks a charon) and fail for a reason not its own.
        QVERIFY(m_lab->run(QStringLiteral("link-up")));
        QVERIFY(m_lab->run(QStringLiteral("start-client")));
        QVERIFY(m_lab->run(QStringLiteral("start-responder")));
        {
            Instance sweeper(*m_lab);
            QVERIFY2(sweeper.start(), "the sweeper could not open charon's socket");
            if (sweeper.service.status() != VpnStatus::Disconnected) {
                sweeper.service.setServer(m_lab->server(1));
                await(sweeper.service.disconnect(false));
                QVERIFY2(sweeper.settlesAt(VpnStatus::Disconnected), "the lab's tunnel did not go down");
            }
        }
        // Requests to charon still in flight when an instance went end with their failure on
        // the next turn of the event loop; after the last row there is none but this.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(saCount(), 0);
    }

    void aFaultWhileConnectedIsReportedAndTheSameServiceConnectsAgain_data()
    {
        QTest::addColumn<QStringList>("fault");   // tunnel-lab.sh commands that break it
        QTest::addColumn<QStringList>("repair");  // commands that end the fault
        QTest::addColumn<QString>("outcome");     // "down", "down after repair", "kept"
        QTest::addColumn<bool>("charonWentAway"); // the facility lost charon itself: "error ❌"
        QTest::newRow("responder restarted while connected")
            << QStringList{"kill-responder", "start-responder"} << QStringList{} << "down" << false;
        QTest::newRow("client's link down for longer than dead-peer detection")
            << QStringList{"link-down"} << QStringList{"link-up"} << "kept" << false;
        QTest::newRow("client's link down while the responder restarts")
            << QStringList{"link-down", "kill-responder", "start-responder"} << QStringList{"link-up"}
            << "down after repair" << false;
        QTest::newRow("client's charon killed and restarted")
            << QStringList{"kill-client"} << QStringList{"start-client"} << "down" << true;
    }
    void aFaultWhileConnectedIsReportedAndTheSameServiceConnectsAgain()
    {
        QFETCH(QStringList, fault);
        QFETCH(QStringList, repair);
        QFETCH(QString, outcome);
        QFETCH(bool, charonWentAway);
        Instance app(*m_lab);
        QVERIFY(app.start());
        app.service.setServer(m_lab->server(1));
        QCoro::waitFor(app.service.connect());
        QVERIFY(app.settlesAt(VpnStatus::Connected));
        QVERIFY(tunnelCarriesTraffic());

        app.seen.clear();
        m_lines.clear();
        for (const QString &command : fault)
            QVERIFY2(m_lab->run(command), qPrintable(command));
        if (outcome != QStringLiteral("down")) {
            // Longer than dead-peer detection and the retransmits after it would take.
            QTest::qWait((kDpdDelaySeconds + 6) * 1000);
            QCOMPARE(app.service.status(), VpnStatus::Connected);
            QVERIFY2(saCount() == 1, "charon dropped the SA while the link was away");
        }
        if (outcome == QStringLiteral("down")) {
            QVERIFY2(app.settlesAt(VpnStatus::Disconnected), "the broken tunnel is still reported");
        }
        for (const QString &command : repair)
            QVERIFY2(m_lab->run(command), qPrintable(command));
        if (outcome == QStringLiteral("kept")) {
            // The same SA carries traffic again once a route is back (MOBIKE resumes it).
            QVERIFY2(QTest::qWaitFor([&] { return tunnelCarriesTraffic(); }, kSettleMs), "the tunnel did not resume");
            QVERIFY(app.seen.isEmpty());
            QCOMPARE(app.service.status(), VpnStatus::Connected);
            QCoro::waitFor(app.service.disconnect(true));
            QVERIFY(app.settlesAt(VpnStatus::Disconnected));
            return;
        }
        if (outcome == QStringLiteral("down after repair"))
            QVERIFY2(app.settlesAt(VpnStatus::Disconnected), "the tunnel the responder forgot is still reported");
        QCOMPARE(app.seen, QList<VpnStatus>{VpnStatus::Disconnected});
        QCOMPARE(m_lines.contains(QStringLiteral("VpnService: error ❌")), charonWentAway);
        QCOMPARE(saCount(), 0);

        // The same service, without a restart of the application, connects again.
        app.seen.clear();
        QCoro::waitFor(app.service.connect());
        QVERIFY(app.settlesAt(VpnStatus::Connected));
        QCOMPARE(app.seen, (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Connected}));
        QVERIFY(tunnelCarriesTraffic());
        QCoro::waitFor(app.service.disconnect(true));
        QVERIFY(app.settlesAt(VpnStatus::Disconnected));
        QCOMPARE(saCount(), 0);
    }

    // charon comes back while the application runs on: the facility finds its socket again by
    // itself and follows the connection from then on, so a tunnel that someone else brings up
    // there (another instance of the application, a restarted one) is reported without asking.
    void aRestartedCharonIsFollowedAgainWithoutBeingAsked()
    {
        Instance app(*m_lab);
        QVERIFY(app.start());
        QVERIFY(m_lab->run(QStringLiteral("kill-client")));
        QVERIFY(m_lab->run(QStringLiteral("start-client")));
        QTest::qWait(3000); // the facility notices the loss and reopens the socket on its own

        Instance other(*m_lab);
        QVERIFY(other.start());
        other.service.setServer(m_lab->server(1));
        QCoro::waitFor(other.service.connect());
        QVERIFY(other.settlesAt(VpnStatus::Connected));
        QVERIFY2(app.settlesAt(VpnStatus::Connected), "the tunnel up in charon is not reported");
        QCoro::waitFor(other.service.disconnect(true));
        QVERIFY(other.settlesAt(VpnStatus::Disconnected));
        QVERIFY2(app.settlesAt(VpnStatus::Disconnected), "the tunnel taken down in charon is still reported");
    }

    void twoInstancesRacingForTheConnectionName_data()
    {
        QTest::addColumn<int>("serverOfSecond");
        QTest::newRow("same server") << 1;
        QTest::newRow("different servers") << 2;
    }
    // Both connect at once. charon holds one "Veln VPN" at a time, and each instance loads its own
    // server and secret under that name just before it initiates, so who gets a tunnel depends on
    // the interleaving (with different servers, neither may: one's definition meets the other's
    // secret). What must hold whatever the interleaving: nobody is left connecting, there is at
    // most one tunnel, both instances report what charon holds, and a disconnect by one is seen by
    // both.
    void twoInstancesRacingForTheConnectionName()
    {
        QFETCH(int, serverOfSecond);
        Instance first(*m_lab);
        Instance second(*m_lab);
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.service.setServer(m_lab->server(1));
        second.service.setServer(m_lab->server(serverOfSecond));
        auto firstConnecting = first.service.connect();
        auto secondConnecting = second.service.connect();
        QCoro::waitFor(firstConnecting);
        QCoro::waitFor(secondConnecting);
        const auto settled = [](const Instance &app) {
            return app.service.status() == VpnStatus::Connected || app.service.status() == VpnStatus::Disconnected;
        };
        QVERIFY(QTest::qWaitFor([&] { return settled(first) && settled(second); }, kSettleMs));
        QTest::qWait(2 * kDpdDelaySeconds * 1000); // late events have arrived
        const auto sa = m_lab->clientSa(ViciVpnFacility::connectionName);
        const VpnStatus truth = sa ? VpnStatus::Connected : VpnStatus::Disconnected;
        qInfo("after the race: %s",
              sa ? qPrintable(QStringLiteral("a tunnel to ") + QString::fromUtf8(sa->value("remote-host")))
                 : "no tunnel");
        QCOMPARE(first.service.status(), truth);
        QCOMPARE(second.service.status(), truth);
        if (!sa)
            return;
        QVERIFY(tunnelCarriesTraffic());
        first.seen.clear();
        second.seen.clear();
        QCoro::waitFor(first.service.disconnect(true));
        QVERIFY(first.settlesAt(VpnStatus::Disconnected));
        QVERIFY2(second.settlesAt(VpnStatus::Disconnected), "the other instance still reports the tunnel");
        QCOMPARE(saCount(), 0);
    }

    // What one instance loaded into charon under the shared name must not stand in for what
    // another one asks for: each connect goes to its own server with its own credentials.
    void anInstanceConnectsWithItsOwnSettingsAfterAnother()
    {
        Instance first(*m_lab);
        Instance second(*m_lab);
        QVERIFY(first.start());
        QVERIFY(second.start());
        const QByteArray server1 = m_lab->value(QStringLiteral("SERVER1_ADDR")).toUtf8();
        const QByteArray server2 = m_lab->value(QStringLiteral("SERVER2_ADDR")).toUtf8();

        first.service.setServer(m_lab->server(1));
        QCoro::waitFor(first.service.connect());
        QVERIFY(first.settlesAt(VpnStatus::Connected));
        QCOMPARE(m_lab->clientSa(ViciVpnFacility::connectionName)->value("remote-host"), server1);
        QCoro::waitFor(first.service.disconnect(true));
        QVERIFY(first.settlesAt(VpnStatus::Disconnected));

        second.service.setServer(m_lab->server(2));
        QCoro::waitFor(second.service.connect());
        QVERIFY(second.settlesAt(VpnStatus::Connected));
        QCOMPARE(m_lab->clientSa(ViciVpnFacility::connectionName)->value("remote-host"), server2);
        QCoro::waitFor(second.service.disconnect(true));
        QVERIFY(second.settlesAt(VpnStatus::Disconnected));

        QCoro::waitFor(first.service.connect());
        QVERIFY(first.settlesAt(VpnStatus::Connected));
        const auto sa = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY(sa);
        QCOMPARE(sa->value("remote-host"), server1);
        QCoro::waitFor(first.service.disconnect(true));
        QVERIFY(first.settlesAt(VpnStatus::Disconnected));
    }
};

QTEST_GUILESS_MAIN(TestTunnelFaultsE2e)
#include "tst_tunnel_faults_e2e.moc"
