#include "plugins/vici_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/test_log_console.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/tunnel_lab.h"
#include "utils/log_console.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace veln;
using namespace veln::test;

namespace {
constexpr int kDpdDelaySeconds = 2;
// Generous bounds for waits (not assertions of speed): the lab's retransmit sequence is 4.4 s.
constexpr int kSettleMs = 30000;
} // namespace

// VpnService on ViciVpnFacility against a real responder in a network namespace.
// The functions run in declaration order and build on each other's state.
class TestTunnelE2e : public QObject
{
    Q_OBJECT
private:
    std::optional<TunnelLab> m_lab;
    FakeKeyValueStore m_store;
    FakeSecureStore m_secureStore;
    FakeAnalyticsBackend m_backend;
    std::unique_ptr<PreferencesService> m_preferences;
    std::unique_ptr<BackendAnalyticsService> m_analytics;
    std::unique_ptr<ViciVpnFacility> m_facility;
    std::unique_ptr<VpnService> m_service;
    QObject m_listener;
    QList<VpnStatus> m_seen; // what a queued listener received
    QStringList m_lines;
    int m_observer = 0;

    void forget()
    {
        m_seen.clear();
        m_lines.clear();
    }

    bool waitFor(VpnStatus status, int timeoutMs = kSettleMs)
    {
        return QTest::qWaitFor([&] { return !m_seen.isEmpty() && m_seen.last() == status; }, timeoutMs);
    }

    ServerModel withPassword(ServerModel server, const QString &password)
    {
        server.password = password;
        return server;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(QStringLiteral("no tunnel lab here: ") + qEnvironmentVariable("VELN_E2E_SKIP")));
        m_lab = TunnelLab::fromEnvironment();
        QVERIFY2(m_lab, "VELN_E2E_LAB must name a lab built by tunnel-lab.sh (run through run-e2e.sh)");
        m_observer = test::testLogConsole().addObserver([this](const QString &line) { m_lines << line; });
        m_preferences = std::make_unique<PreferencesService>(m_store, m_secureStore);
        QCoro::waitFor(m_preferences->init());
        // The tunnel itself; the kill switch has its own lab (tst_leak_e2e).
        m_preferences->setBlockOutsideTunnel(false);
        m_analytics = std::make_unique<BackendAnalyticsService>(m_backend);
        m_facility = std::make_unique<ViciVpnFacility>(
            ViciVpnFacility::Options{m_lab->clientVici(), m_lab->caCertificate(), 0, kDpdDelaySeconds});
        m_service = std::make_unique<VpnService>(*m_preferences, *m_analytics, *m_facility);
        QObject::connect(
            m_service->onChange(), &VpnStatusBroadcast::changed, &m_listener,
            [this](VpnStatus status) { m_seen << status; }, Qt::QueuedConnection);
        QCoro::waitFor(m_service->init());
        QCOMPARE(m_service->status(), VpnStatus::Disconnected);
    }

    void cleanupTestCase()
    {
        if (m_service && m_service->status() != VpnStatus::Disconnected) {
            QCoro::waitFor(m_service->disconnect(false));
            waitFor(VpnStatus::Disconnected);
        }
        if (m_observer)
            test::testLogConsole().removeObserver(m_observer);
    }

    void connectBringsUpATunnelThatCarriesTraffic()
    {
        forget();
        m_service->setServer(m_lab->server(1));
        QCoro::waitFor(m_service->connect());
        QVERIFY(waitFor(VpnStatus::Connected));
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Connected}));
        QCOMPARE(m_backend.events.last().name, QStringLiteral("connect_to_vpn"));

        const auto before = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY(before);
        QCOMPARE(before->value("remote-host"), m_lab->value("SERVER1_ADDR").toUtf8());
        QVERIFY2(!before->list("local-vips").isEmpty(), "no virtual IP assigned");
        QVERIFY(m_lab->run(QStringLiteral("ping")));
        const auto after = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY(after);
        QVERIFY2(TunnelLab::childBytes(*after) > TunnelLab::childBytes(*before), "no bytes through the CHILD_SA");

        QFile resolv(m_lab->value("CLIENT_RESOLV"));
        QVERIFY(resolv.open(QIODevice::ReadOnly));
        QVERIFY2(resolv.readAll().contains(m_lab->value("DNS_ADDR").toUtf8()), "the DNS attribute was not applied");

        for (const QString &line : m_lines)
            QVERIFY2(!line.contains(m_lab->value("PASSWORD1")), "the EAP secret reached a log line");
    }

    void disconnectTakesTheTunnelDown()
    {
        forget();
        QCoro::waitFor(m_service->disconnect(true));
        QVERIFY(waitFor(VpnStatus::Disconnected));
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Disconnecting, VpnStatus::Disconnected}));
        QVERIFY(!m_lab->clientSa(ViciVpnFacility::connectionName));
        QVERIFY(!m_lab->run(QStringLiteral("ping")));
    }

    void failedAttemptsEndDisconnectedAfterAnError_data()
    {
        QTest::addColumn<QString>("kind");
        // What charon's log says of the failure, carried in the reason the facility reports:
        // another failure (a missing plug-in, a refused configuration) must not pass for this one.
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "password"
                                        << "AUTHENTICATION_FAILED|EAP.* failed";
        QTest::newRow("unreachable server") << "unreachable"
                                            << "giving up after \\d+ retransmits|peer not responding";
    }
    void failedAttemptsEndDisconnectedAfterAnError()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ServerModel server = m_lab->server(1);
        if (kind == "password")
            server.password = QStringLiteral("not-the-password");
        if (kind == "unreachable")
            server.serverAddress = m_lab->value("UNREACHABLE_ADDR");
        forget();
        m_service->setServer(server);
        QCoro::waitFor(m_service->connect());
        QVERIFY(waitFor(VpnStatus::Disconnected));
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Disconnected}));
        QVERIFY(m_lines.contains(QStringLiteral("VpnService: error ❌")));
        qInfo("failure reported: %s", qPrintable(m_facility->lastFailure()));
        QVERIFY2(m_facility->lastFailure().contains(QRegularExpression(reason, QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(QStringLiteral("expected a reason matching ") + reason));
        QVERIFY(!m_lab->clientSa(ViciVpnFacility::connectionName));
    }

    void anUntrustedServerCertificateIsRejected()
    {
        // A second client that trusts only a CA which signed nothing in the lab.
        ViciVpnFacility facility(
            ViciVpnFacility::Options{m_lab->clientVici(), m_lab->value("OTHER_CA_CERT"), 0, kDpdDelaySeconds});
        VpnService service(*m_preferences, *m_analytics, facility);
        QList<VpnStatus> seen;
        QObject::connect(
            service.onChange(), &VpnStatusBroadcast::changed, &m_listener, [&](VpnStatus status) { seen << status; },
            Qt::QueuedConnection);
        QCoro::waitFor(service.init());
        service.setServer(m_lab->server(1));
        m_lines.clear();
        QCoro::waitFor(service.connect());
        QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last() == VpnStatus::Disconnected; }, kSettleMs));
        QCOMPARE(seen, (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Disconnected}));
        QVERIFY(m_lines.contains(QStringLiteral("VpnService: error ❌")));
        qInfo("failure reported: %s", qPrintable(facility.lastFailure()));
        QVERIFY2(facility.lastFailure().contains(QRegularExpression(QStringLiteral("no trusted|no issuer|constraint"),
                                                                    QRegularExpression::CaseInsensitiveOption)),
                 "expected charon's certificate complaint as the reason");
        QVERIFY(!m_lab->clientSa(ViciVpnFacility::connectionName));
    }

    void changeServerWhileConnectedReconnectsToTheOtherServer()
    {
        m_service->setServer(m_lab->server(1));
        forget();
        QCoro::waitFor(m_service->connect());
        QVERIFY(waitFor(VpnStatus::Connected));
        forget();
        bool reconnected = false;
        QCoro::waitFor(m_service->changeServer(m_lab->server(2), [&] { reconnected = true; }));
        QVERIFY(waitFor(VpnStatus::Connected));
        QVERIFY(reconnected);
        QCOMPARE(m_seen, (QList<VpnStatus>{VpnStatus::Disconnecting, VpnStatus::Disconnected, VpnStatus::Connecting,
                                           VpnStatus::Connected}));
        const auto sa = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY(sa);
        QCOMPARE(sa->value("remote-host"), m_lab->value("SERVER2_ADDR").toUtf8());
        QVERIFY(m_lab->run(QStringLiteral("ping")));
        QCOMPARE(m_preferences->getServer()->serverAddress, m_lab->value("SERVER2_ADDR"));
    }

    // Server 2 rekeys its CHILD_SA every 5 s and its IKE_SA every 9 s (new IKE unique id).
    void rekeysDoNotChangeTheStatus()
    {
        QCOMPARE(m_service->status(), VpnStatus::Connected);
        forget();
        const auto before = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY(before);
        const QByteArray ikeId = before->value("uniqueid");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto now = m_lab->clientSa(ViciVpnFacility::connectionName);
                return now && now->value("uniqueid") != ikeId;
            },
            kSettleMs));
        QVERIFY(m_lab->run(QStringLiteral("ping")));
        QVERIFY(m_seen.isEmpty());
        QCOMPARE(m_service->status(), VpnStatus::Connected);
    }

    // A restart of the app while the tunnel stays up: a new service finds it connected.
    void aRestartFindsTheTunnelUp()
    {
        ViciVpnFacility facility(
            ViciVpnFacility::Options{m_lab->clientVici(), m_lab->caCertificate(), 0, kDpdDelaySeconds});
        VpnService service(*m_preferences, *m_analytics, facility);
        QCoro::waitFor(service.init());
        QCOMPARE(service.status(), VpnStatus::Connected);
        QCOMPARE(service.server()->serverAddress, m_lab->value("SERVER2_ADDR"));
    }

    void aKilledResponderIsNoticedByDeadPeerDetection()
    {
        QCOMPARE(m_service->status(), VpnStatus::Connected);
        forget();
        QVERIFY(m_lab->run(QStringLiteral("kill-responder")));
        QVERIFY(waitFor(VpnStatus::Disconnected, 60000));
        QCOMPARE(m_seen.last(), VpnStatus::Disconnected);
        QVERIFY(!m_lab->clientSa(ViciVpnFacility::connectionName));
        QVERIFY(m_lab->run(QStringLiteral("start-responder")));
    }
};

QTEST_GUILESS_MAIN(TestTunnelE2e)
#include "tst_tunnel_e2e.moc"
