#include "platform/vpn_facility_error.h"
#include "plugins/vici_vpn_facility.h"
#include "support/fake_charon.h"

#include <algorithm>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veln;
using namespace veln::test;

namespace {

const QByteArray kName = ViciVpnFacility::connectionName;

ViciMessage success(bool yes)
{
    ViciMessage message;
    message.set("success", yes ? "yes" : "no");
    if (!yes)
        message.set("errmsg", "establishing CHILD_SA 'Veln VPN' failed");
    return message;
}

// An ike-updown / child-updown event of our connection; down events carry no "up" key.
ViciMessage updown(bool up, const QByteArray &uniqueId, const QByteArray &state)
{
    ViciMessage message;
    if (up)
        message.set("up", "yes");
    ViciMessage &sa = message.section(kName);
    sa.set("uniqueid", uniqueId);
    sa.set("state", state);
    return message;
}

ViciMessage ikeRekey(const QByteArray &oldId, const QByteArray &newId)
{
    ViciMessage message;
    ViciMessage &sa = message.section(kName);
    sa.section("old").set("uniqueid", oldId);
    sa.section("new").set("uniqueid", newId);
    return message;
}

ViciMessage logLine(const QByteArray &text)
{
    ViciMessage message;
    message.set("group", "IKE");
    message.set("level", "1");
    message.set("ikesa-name", kName);
    message.set("msg", text);
    return message;
}

QCoro::Task<QString> failure(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

QList<FacilityState> states(const QSignalSpy &spy)
{
    QList<FacilityState> out;
    for (const auto &arguments : spy)
        out << arguments.at(0).value<FacilityState>();
    return out;
}

} // namespace

// The facility's state machine against a scripted charon (real charon: tests/e2e).
class TestViciVpnFacility : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<FakeCharon> m_charon;
    std::unique_ptr<ViciVpnFacility> m_facility;
    QByteArray m_initiateTimeout;

    QString path() const { return m_dir.filePath(QStringLiteral("charon.vici")); }

    // Waits until the facility has handled `count` more events: spies connect after the
    // facility's own handler, so a counted event has already been acted on.
    bool handled(int count)
    {
        int seen = 0;
        QList<QMetaObject::Connection> connections;
        for (ViciConnection *connection : m_facility->findChildren<ViciConnection *>())
            connections << QObject::connect(connection, &ViciConnection::eventReceived, this, [&] { ++seen; });
        const bool done = QTest::qWaitFor([&] { return seen >= count; }, 5000);
        for (const auto &c : connections)
            QObject::disconnect(c);
        return done;
    }

    void connectAndWaitForInitiate()
    {
        IkeEapConfig config;
        config.serverAddress = QStringLiteral("192.0.2.1");
        config.username = QStringLiteral("alice");
        config.password = QStringLiteral("pw");
        QCoro::waitFor(m_facility->connect(config));
        QTRY_COMPARE(m_charon->pendingCount(), 1);
    }

    // A charon on the socket that answers version, confirms every load, terminate and list-sas
    // (no SA) and leaves initiate to the test.
    void startCharon()
    {
        m_charon = std::make_unique<FakeCharon>(path());
        m_charon->script = [this](const ViciPacket &packet) -> QByteArray {
            ViciMessage answer;
            if (packet.name == "version") {
                answer.set("daemon", "charon");
                answer.set("version", "5.9.8");
                return FakeCharon::answer(answer);
            }
            if (packet.name == "initiate") {
                m_initiateTimeout = packet.message.value("timeout");
                return {}; // answered by the test
            }
            return FakeCharon::answer(success(true)); // load-*, terminate, list-sas (no SA)
        };
    }

private Q_SLOTS:
    void init()
    {
        startCharon();
        m_facility = std::make_unique<ViciVpnFacility>(ViciVpnFacility::Options{path(), {}, 0, 30});
    }
    void cleanup()
    {
        m_facility.reset();
        m_charon.reset();
    }

    void initialiseNamesTheSocketWhenCharonIsAbsent()
    {
        m_charon.reset();
        QFile::remove(path());
        const QString text = QCoro::waitFor(failure(m_facility->initialise()));
        QVERIFY2(text.contains(path()) && text.contains(QLatin1String("not running")), qPrintable(text));
    }

    void aConnectionThatComesUpAndIsRekeyed()
    {
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        QCOMPARE(states(spy), QList<FacilityState>{FacilityState::Connecting});
        QCOMPARE(m_initiateTimeout, QByteArray("0"));
        // The load-conn carries the server, the user, full-tunnel selectors and the virtual IPs.
        const auto found = std::find_if(m_charon->commands.cbegin(), m_charon->commands.cend(),
                                        [](const ViciPacket &p) { return p.name == "load-conn"; });
        QVERIFY(found != m_charon->commands.cend());
        const ViciPacket load = *found;
        const ViciMessage *conn = load.message.findSection(kName);
        QVERIFY(conn);
        QCOMPARE(conn->list("remote_addrs"), QByteArrayList{"192.0.2.1"});
        QCOMPARE(conn->findSection("local-eap")->value("eap_id"), QByteArray("alice"));
        QCOMPARE(conn->findSection("remote-cert")->value("id"), QByteArray("192.0.2.1"));
        QCOMPARE(conn->findSection("children")->findSection(kName)->list("remote_ts"),
                 (QByteArrayList{"0.0.0.0/0", "::/0"}));
        QVERIFY(!load.message.encode().contains("pw"));

        m_charon->emitEvent("ike-updown", updown(true, "6", "ESTABLISHED"));
        m_charon->emitEvent("child-updown", updown(true, "6", "ESTABLISHED"));
        QTRY_COMPARE(states(spy).size(), 2);
        QCOMPARE(spy.last().at(0).value<FacilityState>(), FacilityState::Connected);
        m_charon->answerPending(success(true));

        // Rekeys change nothing; the IKE_SA's id moves on, and the old id's news is stale.
        m_charon->emitEvent("ike-rekey", ikeRekey("6", "7"));
        m_charon->emitEvent("ike-updown", updown(false, "6", "DELETING"));
        QVERIFY(handled(2));
        QCOMPARE(states(spy).size(), 2);
        QCOMPARE(m_facility->state(), FacilityState::Connected);
        m_charon->emitEvent("ike-updown", updown(false, "7", "ESTABLISHED")); // e.g. DPD gave up
        QTRY_COMPARE(m_facility->state(), FacilityState::Disconnected);
        QCOMPARE(states(spy), (QList<FacilityState>{FacilityState::Connecting, FacilityState::Connected,
                                                    FacilityState::Disconnected}));
    }

    void aFailedAttemptReportsAnErrorEvenWhenItsDownEventCameFirst()
    {
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        m_charon->emitEvent("log", logLine("EAP-MS-CHAPv2 failed with error ERROR_AUTHENTICATION_FAILURE"));
        m_charon->emitEvent("ike-updown", updown(false, "3", "CONNECTING"));
        QVERIFY(handled(2));
        QCOMPARE(m_facility->state(), FacilityState::Connecting); // the answer decides
        m_charon->answerPending(success(false));
        QTRY_COMPARE(m_facility->state(), FacilityState::Disconnected);
        QCOMPARE(states(spy),
                 (QList<FacilityState>{FacilityState::Connecting, FacilityState::Error, FacilityState::Disconnected}));
        QVERIFY(m_facility->lastFailure().contains(QLatin1String("EAP-MS-CHAPv2 failed")));
    }

    void aRefusedAttemptWhileATunnelUnderTheNameIsUpEndsConnected_data()
    {
        QTest::addColumn<QByteArray>("listedServer"); // empty: charon lists no SA
        QTest::addColumn<QList<FacilityState>>("seen");
        const QList<FacilityState> refused{FacilityState::Connecting, FacilityState::Error, FacilityState::Disconnected};
        const QList<FacilityState> up{FacilityState::Connecting, FacilityState::Connected};
        QTest::newRow("the same server") << QByteArray("192.0.2.1") << up;
        // Another instance's tunnel to its own server: the tunnel under the name is up, as its up
        // event would have said had it come before the refusal.
        QTest::newRow("another server") << QByteArray("192.0.2.9") << up;
        QTest::newRow("no tunnel") << QByteArray() << refused;
    }
    void aRefusedAttemptWhileATunnelUnderTheNameIsUpEndsConnected()
    {
        // A second instance of the application brought a tunnel up under the same name while
        // this one initiated, and charon refused this attempt. The tunnel under the name counts.
        QFETCH(QByteArray, listedServer);
        QFETCH(QList<FacilityState>, seen);
        // The other instance's tunnel comes up while this one initiates.
        auto initiated = std::make_shared<bool>(false);
        m_charon->script = [listedServer, initiated](const ViciPacket &packet) -> QByteArray {
            if (packet.name == "initiate") {
                *initiated = true;
                return {};
            }
            if (packet.name != "list-sas" || listedServer.isEmpty() || !*initiated)
                return FakeCharon::answer(success(true));
            ViciMessage listed;
            ViciMessage &sa = listed.section(kName);
            sa.set("uniqueid", "9");
            sa.set("state", "ESTABLISHED");
            sa.set("remote-host", listedServer);
            sa.section("child-sas").section("Veln VPN-10").set("state", "INSTALLED");
            return ViciPacket{ViciPacket::Event, "list-sa", listed}.encode() + FakeCharon::answer(ViciMessage());
        };
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        m_charon->answerPending(success(false));
        QTRY_COMPARE(states(spy), seen);
        QTest::qWait(50);
        QCOMPARE(states(spy), seen);
    }

    // The user's Disconnect gives the server a moment to answer the DELETE; a tunnel whose
    // server is known gone is dropped at once (charon would queue the DELETE behind a MOBIKE
    // update that retransmits for seconds).
    void disconnectGoesThroughDisconnecting_data()
    {
        QTest::addColumn<bool>("dead");
        QTest::addColumn<QByteArray>("waitForPeer");
        QTest::newRow("the user's disconnect") << false << QByteArray("3000");
        QTest::newRow("a dead tunnel") << true << QByteArray("-1");
    }
    void disconnectGoesThroughDisconnecting()
    {
        QFETCH(bool, dead);
        QFETCH(QByteArray, waitForPeer);
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        m_charon->answerPending(success(true));
        QTRY_COMPARE(m_facility->state(), FacilityState::Connected);
        QCoro::waitFor(dead ? m_facility->dropDeadTunnel() : m_facility->disconnect());
        QCOMPARE(m_facility->state(), FacilityState::Disconnecting);
        const auto terminate = std::find_if(m_charon->commands.cbegin(), m_charon->commands.cend(),
                                            [](const ViciPacket &command) { return command.name == "terminate"; });
        QVERIFY(terminate != m_charon->commands.cend());
        QCOMPARE(terminate->message.value("force"), QByteArray("yes"));
        QCOMPARE(terminate->message.value("timeout"), waitForPeer);
        // No down event comes here; list-sas after the terminate finds nothing left.
        QTRY_COMPARE(m_facility->state(), FacilityState::Disconnected);
        // ... and the IPv6 block loaded with the tunnel goes with it.
        const auto fromTerminate = [this] {
            QByteArrayList names;
            for (const ViciPacket &command : m_charon->commands)
                if (!names.isEmpty() || command.name == "terminate")
                    names << command.name;
            return names;
        };
        QTRY_COMPARE(fromTerminate(), (QByteArrayList{"terminate", "list-sas", "uninstall"}));
        QCOMPARE(m_charon->commands.last().message.value("child"), ViciVpnFacility::ipv6BlockName);
        QCOMPARE(states(spy), (QList<FacilityState>{FacilityState::Connecting, FacilityState::Connected,
                                                    FacilityState::Disconnecting, FacilityState::Disconnected}));
    }

    // The terminate can reach charon before the initiate has made an SA (two connections).
    void aDisconnectThatOvertakesTheInitiateStillEndsTheTunnel()
    {
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        m_charon->script = [](const ViciPacket &packet) -> QByteArray {
            ViciMessage answer = success(packet.name != "terminate");
            return FakeCharon::answer(answer);
        };
        QCoro::waitFor(m_facility->disconnect());
        QCOMPARE(m_facility->state(), FacilityState::Disconnecting);
        m_charon->answerPending(success(true)); // the SA came up after all
        QTRY_COMPARE(m_facility->state(), FacilityState::Disconnected);
        int terminates = 0;
        for (const ViciPacket &packet : m_charon->commands)
            terminates += packet.name == "terminate";
        QCOMPARE(terminates, 2);
        QCOMPARE(states(spy), (QList<FacilityState>{FacilityState::Connecting, FacilityState::Disconnecting,
                                                    FacilityState::Disconnected}));
    }

    void losingCharonEndsTheTunnelWithAnError()
    {
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        m_charon->answerPending(success(true));
        QTRY_COMPARE(m_facility->state(), FacilityState::Connected);
        m_charon->closeAll();
        QTRY_COMPARE(m_facility->state(), FacilityState::Disconnected);
        QCOMPARE(states(spy).mid(2), (QList<FacilityState>{FacilityState::Error, FacilityState::Disconnected}));
    }

    // charon gone and back (its service manager restarted it): the facility opens the socket
    // again by itself and follows the connection from then on, without a call from the app.
    void aCharonThatComesBackIsFollowedAgain()
    {
        QSignalSpy spy(m_facility.get(), &VpnFacility::stateChanged);
        connectAndWaitForInitiate();
        m_charon->answerPending(success(true));
        QTRY_COMPARE(m_facility->state(), FacilityState::Connected);
        m_charon.reset(); // the socket goes away with it
        QTRY_COMPARE(m_facility->state(), FacilityState::Disconnected);
        QVERIFY(!m_facility->isOpen());
        QTest::qWait(1000); // a few tries find nothing
        QVERIFY(!m_facility->isOpen());

        startCharon();
        QTRY_VERIFY_WITH_TIMEOUT(m_facility->isOpen(), 15000);
        QTRY_VERIFY(std::any_of(m_charon->commands.cbegin(), m_charon->commands.cend(),
                                [](const ViciPacket &p) { return p.name == "list-sas"; }));
        const int before = int(spy.size());
        m_charon->emitEvent("child-updown", updown(true, "1", "ESTABLISHED"));
        QTRY_COMPARE(m_facility->state(), FacilityState::Connected);
        QCOMPARE(states(spy).mid(before), QList<FacilityState>{FacilityState::Connected});
    }
};

QTEST_GUILESS_MAIN(TestViciVpnFacility)
#include "tst_vici_vpn_facility.moc"
