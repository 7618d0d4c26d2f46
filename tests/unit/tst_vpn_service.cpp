#include "services/vpn_service.h"
#include "support/test_log_console.h"
#include "support/vpn_service_rig.h"
#include "utils/log_console.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace veln;
using namespace veln::test;

namespace {

ServerModel server(qint64 id, const QString &address)
{
    return ServerModel{id,
                       QStringLiteral("Server %1").arg(id),
                       QStringLiteral("de"),
                       QStringLiteral("Germany"),
                       address,
                       QStringLiteral("user%1").arg(id),
                       QStringLiteral("secret%1").arg(id),
                       true,
                       std::nullopt};
}

// The service with fakes around it, and what it logged under its own tag.
struct Rig : VpnServiceRig
{
    QStringList lines;
    int observer = 0;

    Rig()
    {
        makeService();
        observer = test::testLogConsole().addObserver([this](const QString &line) {
            if (line.startsWith(QLatin1String("VpnService: ")))
                lines << line.mid(12);
        });
    }
    ~Rig() { test::testLogConsole().removeObserver(observer); }

    void init() { QCoro::waitFor(service->init()); }
};

// QCoro::waitFor() never returns for a task that throws; this one answers whether it threw.
QCoro::Task<bool> throws(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const std::exception &) {
        co_return true;
    }
    co_return false;
}

QList<VpnStatus> broadcasts(const QSignalSpy &spy)
{
    QList<VpnStatus> out;
    for (const auto &arguments : spy)
        out << arguments.at(0).value<VpnStatus>();
    return out;
}

} // namespace

class TestVpnService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mapsFacilityStates_data()
    {
        using F = FacilityState;
        using S = VpnStatus;
        QTest::addColumn<QList<FacilityState>>("reports");
        QTest::addColumn<QList<VpnStatus>>("broadcast");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("connected twice is broadcast once")
            << QList<F>{F::Connecting, F::Connected, F::Connected} << QList<S>{S::Connecting, S::Connected}
            << QStringList{"connecting 🟡", "connected 🟢", "connected 🟢"};
        QTest::newRow("error while disconnected broadcasts nothing")
            << QList<F>{F::Error} << QList<S>{} << QStringList{"error ❌"};
        QTest::newRow("a whole connection")
            << QList<F>{F::Connecting, F::Connected, F::Disconnecting, F::Disconnected}
            << QList<S>{S::Connecting, S::Connected, S::Disconnecting, S::Disconnected}
            << QStringList{"connecting 🟡", "connected 🟢", "disconnecting 🟠", "disconnected 🔴"};
        QTest::newRow("a failed attempt")
            << QList<F>{F::Connecting, F::Error, F::Disconnected} << QList<S>{S::Connecting, S::Disconnected}
            << QStringList{"connecting 🟡", "error ❌", "disconnected 🔴"};
    }
    void mapsFacilityStates()
    {
        QFETCH(QList<FacilityState>, reports);
        QFETCH(QList<VpnStatus>, broadcast);
        QFETCH(QStringList, logged);
        Rig rig;
        rig.init();
        rig.lines.clear();
        QSignalSpy spy(rig.service->onChange(), &VpnStatusBroadcast::changed);
        for (FacilityState state : reports)
            rig.facility.report(state);
        QCOMPARE(broadcasts(spy), broadcast);
        QCOMPARE(rig.lines, logged);
    }

    void statusTextForms()
    {
        QCOMPARE(textOf(VpnStatus::Connected), QStringLiteral("VPNStatus.connected"));
        QCOMPARE(textOf(VpnStatus::Disconnected), QStringLiteral("VPNStatus.disconnected"));
        QCOMPARE(textOf(VpnStatus::Connecting), QStringLiteral("VPNStatus.connecting"));
        QCOMPARE(textOf(VpnStatus::Disconnecting), QStringLiteral("VPNStatus.disconnecting"));
    }

    void broadcastIsDeliveredLaterToListenersPresentWhenRaised()
    {
        Rig rig;
        rig.init();
        QObject early;
        QList<QPair<VpnStatus, VpnStatus>> seen; // (value, status when delivered)
        QObject::connect(
            rig.service->onChange(), &VpnStatusBroadcast::changed, &early,
            [&](VpnStatus value) {
                seen.append({value, rig.service->status()});
            },
            Qt::QueuedConnection);
        rig.facility.report(FacilityState::Connecting);
        QVERIFY(seen.isEmpty()); // not inside the report
        QObject late;
        QList<VpnStatus> lateSeen;
        QObject::connect(
            rig.service->onChange(), &VpnStatusBroadcast::changed, &late,
            [&](VpnStatus value) { lateSeen.append(value); }, Qt::QueuedConnection);
        rig.facility.report(FacilityState::Connected);
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).first, VpnStatus::Connecting);
        QCOMPARE(seen.at(1), qMakePair(VpnStatus::Connected, VpnStatus::Connected));
        QCOMPARE(lateSeen, QList<VpnStatus>{VpnStatus::Connected});
    }

    void initAppliesTheFacilityStateAndTheSavedServer()
    {
        // A restart with the tunnel still up.
        Rig rig;
        rig.preferences.setServer(server(7, "vpn7.example"));
        rig.facility.current = FacilityState::Connected;
        QSignalSpy spy(rig.service->onChange(), &VpnStatusBroadcast::changed);
        rig.init();
        QCOMPARE(rig.facility.initialiseCalls, 1);
        QCOMPARE(rig.service->status(), VpnStatus::Connected);
        QCOMPARE(rig.service->server(), std::optional<ServerModel>(server(7, "vpn7.example")));
        QCOMPARE(broadcasts(spy), QList<VpnStatus>{VpnStatus::Connected});
        QCOMPARE(rig.lines, (QStringList{"Starting initialization...", "connected 🟢"}));
    }

    // A saved server that cannot be used (unreadable, or its secret lost from the keychain)
    // counts as none chosen: the service still starts and follows the tunnel.
    void unusableSavedServerIsNoChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("unreadable") << "{not json";
        QTest::newRow("secret missing") << "{\"id\":5,\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_"
                                           "address\":\"a\",\"username\":\"u\",\"status\":1,\"ipAddress\":null}";
    }
    void unusableSavedServerIsNoChoice()
    {
        QFETCH(QString, stored);
        Rig rig;
        rig.store.values.insert(PreferencesService::kServer, stored);
        rig.facility.current = FacilityState::Connected;
        rig.init();
        QCOMPARE(rig.facility.initialiseCalls, 1);
        QVERIFY(!rig.service->server());
        QCOMPARE(rig.service->status(), VpnStatus::Connected);
        QCOMPARE(rig.lines.filter(QStringLiteral("Saved server unusable, none chosen: ")).size(), 1);
        rig.facility.report(FacilityState::Disconnected);
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected);
    }

    void initFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("follows");
        QTest::newRow("facility cannot initialise") << "initialise" << false;
        QTest::newRow("current state unavailable") << "state" << true;
    }
    void initFailures()
    {
        QFETCH(QString, failure);
        QFETCH(bool, follows);
        Rig rig;
        if (failure == "initialise")
            rig.facility.failInitialise = QStringLiteral("charon is not running");
        if (failure == "state")
            rig.facility.failCurrentState = QStringLiteral("list-sas failed");
        QVERIFY(QCoro::waitFor(throws(rig.service->init())));
        QCOMPARE(rig.facility.initialiseCalls, 1);
        rig.facility.report(FacilityState::Connecting);
        QCOMPARE(rig.service->status(), follows ? VpnStatus::Connecting : VpnStatus::Disconnected);
    }

    void connectHandsTheServerToTheFacility()
    {
        Rig rig;
        rig.init();
        rig.service->setServer(server(3, "vpn3.example"));
        rig.lines.clear();
        QCoro::waitFor(rig.service->connect());
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        const IkeEapConfig config = rig.facility.connectCalls.first();
        QCOMPARE(config.serverAddress, QStringLiteral("vpn3.example"));
        QCOMPARE(config.username, QStringLiteral("user3"));
        QCOMPARE(config.password, QStringLiteral("secret3"));
        QCOMPARE(config.name, QStringLiteral("Veln VPN"));
        QVERIFY(config.sharedSecret.isEmpty());
        QCOMPARE(rig.backend.events.size(), 1);
        QCOMPARE(rig.backend.events.first().name, QStringLiteral("connect_to_vpn"));
        QCOMPARE(rig.backend.events.first().parameters.first(), qMakePair(QStringLiteral("id"), QVariant(qint64(3))));
        QCOMPARE(rig.lines, QStringList{"connect..."});
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected); // only reports move it
        for (const QString &line : rig.lines)
            QVERIFY(!line.contains(QLatin1String("secret3")));
    }

    void connectFailuresAreLoggedNotThrown_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<int>("events");
        QTest::newRow("no server") << "server" << QStringList{"no server"} << 0;
        QTest::newRow("facility refuses")
            << "facility" << QStringList{"connect...", "connect error - charon refused the VPN configuration"} << 0;
        QTest::newRow("analytics fails") << "analytics"
                                         << QStringList{"connect...",
                                                        "connect error - analytics rejected connect_to_vpn"}
                                         << 0;
    }
    void connectFailuresAreLoggedNotThrown()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, logged);
        QFETCH(int, events);
        Rig rig;
        rig.init();
        if (failing != "server")
            rig.service->setServer(server(1, "vpn1.example"));
        if (failing == "facility")
            rig.facility.failConnect = QStringLiteral("charon refused the VPN configuration");
        if (failing == "analytics")
            rig.backend.failEvents = true;
        rig.lines.clear();
        QCoro::waitFor(rig.service->connect());
        QCOMPARE(rig.lines, logged);
        QCOMPARE(rig.backend.events.size(), events);
        QCOMPARE(rig.facility.connectCalls.size(), failing == "server" ? 0 : 1);
    }

    void disconnect_data()
    {
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<bool>("facilityFails");
        QTest::addColumn<bool>("userRequested");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QString>("userRequestedParameter");
        QTest::newRow("user asked") << true << false << true << QStringList{"disconnect..."} << "true";
        QTest::newRow("not asked") << true << false << false << QStringList{"disconnect..."} << "false";
        QTest::newRow("no server: no event")
            << false << false << true << QStringList{"disconnect...", "disconnect error - no server"} << "";
        QTest::newRow("facility refuses")
            << true << true << true << QStringList{"disconnect...", "disconnect error - terminate failed"} << "";
    }
    void disconnect()
    {
        QFETCH(bool, withServer);
        QFETCH(bool, facilityFails);
        QFETCH(bool, userRequested);
        QFETCH(QStringList, logged);
        QFETCH(QString, userRequestedParameter);
        Rig rig;
        rig.init();
        if (withServer)
            rig.service->setServer(server(2, "vpn2.example"));
        if (facilityFails)
            rig.facility.failDisconnect = QStringLiteral("terminate failed");
        rig.lines.clear();
        QCoro::waitFor(rig.service->disconnect(userRequested));
        QCOMPARE(rig.facility.disconnectCalls, 1);
        QCOMPARE(rig.lines, logged);
        if (userRequestedParameter.isEmpty()) {
            QVERIFY(rig.backend.events.isEmpty());
        } else {
            QCOMPARE(rig.backend.events.size(), 1);
            QCOMPARE(rig.backend.events.first().name, QStringLiteral("disconnect_from_vpn"));
            QCOMPARE(rig.backend.events.first().parameters.last(),
                     qMakePair(QStringLiteral("user_requested"), QVariant(userRequestedParameter)));
        }
    }

    void changeServerWhileNotConnectedOnlyStores_data()
    {
        QTest::addColumn<FacilityState>("state");
        QTest::newRow("disconnected") << FacilityState::Disconnected;
        QTest::newRow("disconnecting") << FacilityState::Disconnecting;
        QTest::newRow("error") << FacilityState::Error;
    }
    void changeServerWhileNotConnectedOnlyStores()
    {
        QFETCH(FacilityState, state);
        Rig rig;
        rig.init();
        rig.facility.report(state);
        bool reconnected = false;
        QCoro::waitFor(rig.service->changeServer(server(9, "vpn9.example"), [&] { reconnected = true; }));
        QVERIFY(!reconnected);
        QCOMPARE(rig.facility.disconnectCalls, 0);
        QVERIFY(rig.facility.connectCalls.isEmpty());
        QCOMPARE(rig.service->server(), std::optional<ServerModel>(server(9, "vpn9.example")));
        QCOMPARE(rig.preferences.getServer(), std::optional<ServerModel>(server(9, "vpn9.example")));
    }

    // The facility reports the disconnect after the request completed, or while it runs.
    void changeServerWhileConnectedReconnects_data()
    {
        QTest::addColumn<bool>("reportedDuringRequest");
        QTest::addColumn<FacilityState>("from");
        QTest::newRow("reports after the request") << false << FacilityState::Connected;
        QTest::newRow("reports while the request runs") << true << FacilityState::Connected;
        QTest::newRow("while connecting") << false << FacilityState::Connecting;
    }
    void changeServerWhileConnectedReconnects()
    {
        QFETCH(bool, reportedDuringRequest);
        QFETCH(FacilityState, from);
        Rig rig;
        rig.init();
        rig.service->setServer(server(1, "vpn1.example"));
        rig.facility.report(from);
        if (reportedDuringRequest)
            rig.facility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        QSignalSpy spy(rig.service->onChange(), &VpnStatusBroadcast::changed);
        int connectsBeforeCallback = -1;
        std::optional<ServerModel> storedAtCallback;
        auto task = rig.service->changeServer(server(2, "vpn2.example"), [&] {
            connectsBeforeCallback = rig.facility.connectCalls.size();
            storedAtCallback = rig.preferences.getServer();
        });
        QCOMPARE(rig.facility.disconnectCalls, 1);
        if (!reportedDuringRequest) {
            QVERIFY(!task.isReady()); // waits for the tunnel to go down
            rig.facility.report(FacilityState::Disconnecting);
            QVERIFY(!task.isReady());
            rig.facility.report(FacilityState::Disconnected);
        }
        QCoro::waitFor(task);
        QCOMPARE(connectsBeforeCallback, 0);
        QCOMPARE(storedAtCallback, std::optional<ServerModel>(server(2, "vpn2.example")));
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QCOMPARE(rig.facility.connectCalls.first().serverAddress, QStringLiteral("vpn2.example"));
        QCOMPARE(broadcasts(spy), (QList<VpnStatus>{VpnStatus::Disconnecting, VpnStatus::Disconnected}));
        // The disconnect event names the old server and says the user asked.
        QCOMPARE(rig.backend.events.size(), 2);
        QCOMPARE(rig.backend.events.at(0).name, QStringLiteral("disconnect_from_vpn"));
        QCOMPARE(rig.backend.events.at(0).parameters.first().second, QVariant(qint64(1)));
        QCOMPARE(rig.backend.events.at(0).parameters.last().second, QVariant(QStringLiteral("true")));
        QCOMPARE(rig.backend.events.at(1).name, QStringLiteral("connect_to_vpn"));
        rig.facility.report(FacilityState::Connecting);
        rig.facility.report(FacilityState::Connected);
        QCOMPARE(broadcasts(spy).mid(2), (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Connected}));
    }

    // A second change while the first waits for the tunnel to go down: both complete, and the
    // tunnel comes back once, on the later server.
    void overlappingChangesEndOnTheLaterServer()
    {
        Rig rig;
        rig.init();
        rig.service->setServer(server(1, "vpn1.example"));
        rig.facility.report(FacilityState::Connected);
        int firstReconnects = 0;
        int secondReconnects = 0;
        auto first = rig.service->changeServer(server(2, "vpn2.example"), [&] { ++firstReconnects; });
        {
            // The second caller's frame ends before the reconnect: its callback must never run.
            auto second = rig.service->changeServer(server(3, "vpn3.example"), [&] { ++secondReconnects; });
            QVERIFY(QTest::qWaitFor([&] { return second.isReady(); }, 2000));
            QCOMPARE(QCoro::waitFor(std::move(second)), false);
        }
        QVERIFY(!first.isReady());
        rig.facility.report(FacilityState::Disconnected);
        QVERIFY(QTest::qWaitFor([&] { return first.isReady(); }, 2000));
        QCOMPARE(QCoro::waitFor(std::move(first)), true);
        QCOMPARE(firstReconnects, 1);
        QCOMPARE(secondReconnects, 0);
        QCOMPARE(rig.facility.disconnectCalls, 1);
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QCOMPARE(rig.facility.connectCalls.first().serverAddress, QStringLiteral("vpn3.example"));
        QCOMPARE(rig.service->server(), std::optional<ServerModel>(server(3, "vpn3.example")));
    }

    void setServerNoneForgetsTheChoice()
    {
        Rig rig;
        rig.init();
        rig.service->setServer(server(4, "vpn4.example"));
        rig.service->setServer(std::nullopt);
        QVERIFY(!rig.service->server());
        QVERIFY(!rig.preferences.getServer());
    }

    void disposeStopsTheBroadcastButNotTheStatus()
    {
        Rig rig;
        rig.init();
        QSignalSpy spy(rig.service->onChange(), &VpnStatusBroadcast::changed);
        rig.service->dispose();
        rig.facility.report(FacilityState::Connecting);
        QCOMPARE(rig.service->status(), VpnStatus::Connecting);
        QCOMPARE(spy.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVpnService)
#include "tst_vpn_service.moc"
