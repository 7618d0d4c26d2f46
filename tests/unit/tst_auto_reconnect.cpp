// The automatic reconnect on a scripted facility and a hand-driven clock: what it asks the
// facility, when, what the status shows meanwhile, and when it gives up.
#include "platform/vpn_facility_error.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/vpn_service.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/vpn_service_rig.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

namespace {

ServerModel server(const QString &password)
{
    return ServerModel{7,
                       QStringLiteral("Server 7"),
                       QStringLiteral("de"),
                       QStringLiteral("Germany"),
                       QStringLiteral("192.0.2.7"),
                       QStringLiteral("user7"),
                       password,
                       true,
                       std::nullopt};
}

// The scripted facility, plus what only this test asks of it: a refusal of the credentials, no
// facility at all, and whether anyone lifted the kill switch's block.
class Facility : public FakeVpnFacility
{
public:
    bool refusesCredentials = false;
    bool unavailable = false;
    int liftBlockCalls = 0;
    bool blocked = false;
    QStringList blockedFor;

    QCoro::Task<void> connect(IkeEapConfig config) override
    {
        if (unavailable) {
            connectCalls.append(config);
            throw VpnFacilityError(QStringLiteral("no VPN facility"), VpnFacilityError::Kind::Unavailable);
        }
        auto connecting = FakeVpnFacility::connect(std::move(config));
        co_await std::move(connecting);
    }
    QCoro::Task<bool> blockInForce() override { co_return blocked; }
    QCoro::Task<void> blockOutsideTunnel(QString serverAddress) override
    {
        blockedFor << serverAddress;
        co_return;
    }
    QCoro::Task<void> liftBlock() override
    {
        ++liftBlockCalls;
        co_return;
    }
    bool lastFailureRefusedCredentials() const override { return refusesCredentials; }
    bool lastDownAskedFor() const override { return downAskedFor; }
    bool downAskedFor = false;
    bool detectsDeadPeers() const override { return deadPeerDetection; }
    bool deadPeerDetection = true;

    // A failed attempt as the facilities report it.
    void fail()
    {
        report(FacilityState::Error);
        report(FacilityState::Disconnected);
    }
};

struct Rig : BasicVpnServiceRig<Facility>
{
    FakeClock clock;
    int freshFetches = 0;
    std::optional<ServerModel> fresh = server(QStringLiteral("fresh"));
    bool probeAnswers = true;
    bool routeToServer = true;
    int probes = 0;
    std::chrono::milliseconds lastPatience{0};
    AutoReconnect reconnect{makeService(),
                            facility,
                            clock,
                            [this](qint64 id) -> QCoro::Task<std::optional<ServerModel>> {
                                ++freshFetches;
                                co_return id == 7 ? fresh : std::nullopt;
                            },
                            [this](std::chrono::milliseconds patience) -> QCoro::Task<bool> {
                                ++probes;
                                lastPatience = patience;
                                co_return probeAnswers;
                            },
                            ReconnectPolicy([] { return 0.5; }),
                            [this](const QString &) { return routeToServer; }};
    QList<VpnStatus> statuses;
    QObject listener;

    Rig()
    {
        await(service->init());
        QObject::connect(service->onChange(), &VpnStatusBroadcast::changed, &listener,
                         [this](VpnStatus status) { statuses << status; });
    }

    // The user connects and the tunnel comes up.
    void connectedByTheUser()
    {
        service->setServer(server(QStringLiteral("saved")));
        await(service->connect());
        facility.report(FacilityState::Connecting);
        facility.report(FacilityState::Connected);
        statuses.clear();
    }
    int attempts() const { return facility.connectCalls.size() - 1; } // less the user's
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        QCoreApplication::processEvents(); // the attempt's coroutine runs on
    }
};

} // namespace

class TestAutoReconnect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A drop shows as connecting (never disconnected), the same server is asked for again after
    // 1 s, and the tunnel back up reads connected; the block is never lifted.
    void aDropReconnectsToTheSameServerWhileShowingConnecting()
    {
        Rig rig;
        rig.connectedByTheUser();
        QSignalSpy dropped(&rig.reconnect, &AutoReconnect::dropped);
        QSignalSpy restored(&rig.reconnect, &AutoReconnect::restored);
        rig.facility.report(FacilityState::Disconnected);
        QCOMPARE(rig.service->status(), VpnStatus::Connecting);
        QVERIFY(rig.reconnect.inCharge());
        rig.advance(999ms);
        QCOMPARE(rig.attempts(), 0);
        rig.advance(1ms);
        QCOMPARE(rig.attempts(), 1);
        QCOMPARE(rig.facility.connectCalls.last().serverAddress, QStringLiteral("192.0.2.7"));
        QCOMPARE(rig.facility.connectCalls.last().password, QStringLiteral("saved"));
        rig.facility.report(FacilityState::Connecting);
        rig.facility.report(FacilityState::Connected);
        QCOMPARE(rig.statuses, (QList<VpnStatus>{VpnStatus::Connecting, VpnStatus::Connected}));
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(rig.reconnect.state(), AutoReconnect::State::Up);
        QCOMPARE(rig.facility.liftBlockCalls, 0);
        QCOMPARE(rig.facility.disconnectCalls, 0);
    }

    // Failed attempts wait 1, 2, 4, 8, 16, 30, 30 s between them, and keep going.
    void failedAttemptsBackOffUpToThirtySeconds()
    {
        Rig rig;
        rig.connectedByTheUser();
        rig.facility.report(FacilityState::Disconnected);
        const QList<int> waits{1000, 2000, 4000, 8000, 16000, 30000, 30000};
        for (int i = 0; i < waits.size(); ++i) {
            rig.advance(std::chrono::milliseconds(waits[i] - 1));
            QCOMPARE(rig.attempts(), i);
            rig.advance(1ms);
            QCOMPARE(rig.attempts(), i + 1);
            rig.facility.report(FacilityState::Connecting);
            rig.facility.fail();
            QCOMPARE(rig.service->status(), VpnStatus::Connecting);
        }
        QCOMPARE(rig.facility.liftBlockCalls, 0);
    }

    // The user's Disconnect ends it: the status is the facility's again and nothing more is tried.
    void theUsersDisconnectEndsTheReconnect()
    {
        Rig rig;
        rig.connectedByTheUser();
        rig.facility.report(FacilityState::Disconnected);
        QCOMPARE(rig.service->status(), VpnStatus::Connecting);
        await(rig.service->disconnect(true));
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected);
        QVERIFY(!rig.reconnect.inCharge());
        rig.advance(10min);
        QCOMPARE(rig.attempts(), 0);
    }

    // A drop the user asked for is none: no reconnect after the user's Disconnect, in the app or
    // from outside it (the desktop's network menu).
    void noReconnectAfterTheUsersDisconnect_data()
    {
        QTest::addColumn<bool>("fromOutside");
        QTest::newRow("in the app") << false;
        QTest::newRow("from the desktop's menu") << true;
    }
    void noReconnectAfterTheUsersDisconnect()
    {
        QFETCH(bool, fromOutside);
        Rig rig;
        rig.connectedByTheUser();
        QSignalSpy dropped(&rig.reconnect, &AutoReconnect::dropped);
        if (fromOutside)
            rig.facility.downAskedFor = true;
        else
            await(rig.service->disconnect(true));
        rig.facility.report(FacilityState::Disconnected);
        QCOMPARE(dropped.size(), 0);
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected);
        rig.advance(10min);
        QCOMPARE(rig.attempts(), 0);
    }

    // Failures retrying cannot mend stop it after a bounded number of attempts, with the reason;
    // the status then reads disconnected and the block stays.
    void stopsOnFailuresRetryingCannotMend_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("reason");
        QTest::newRow("credentials refused, then the fresh ones too")
            << "credentials" << 2 << int(ReconnectPolicy::StopReason::CredentialsRefused);
        QTest::newRow("refused by the system") << "polkit" << 1 << int(ReconnectPolicy::StopReason::NotPermitted);
        QTest::newRow("no facility") << "facility" << 1 << int(ReconnectPolicy::StopReason::FacilityMissing);
    }
    void stopsOnFailuresRetryingCannotMend()
    {
        QFETCH(QString, failure);
        QFETCH(int, attempts);
        QFETCH(int, reason);
        Rig rig;
        rig.connectedByTheUser();
        QSignalSpy stopped(&rig.reconnect, &AutoReconnect::stopped);
        if (failure == QLatin1String("credentials")) {
            rig.facility.refusesCredentials = true;
        } else if (failure == QLatin1String("polkit")) {
            rig.facility.failConnect = QStringLiteral("Not authorized");
            rig.facility.refuseAsNotPermitted = true;
        } else {
            rig.facility.unavailable = true;
        }
        rig.facility.report(FacilityState::Disconnected);
        // Ten minutes, each attempt refused by the server as soon as it is made.
        for (int second = 0; second < 600; ++second) {
            rig.advance(1s);
            if (rig.reconnect.state() == AutoReconnect::State::Attempting)
                rig.facility.fail();
        }
        QCOMPARE(rig.attempts(), attempts);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.at(0).at(0).value<ReconnectPolicy::StopReason>(), ReconnectPolicy::StopReason(reason));
        QCOMPARE(rig.reconnect.stopReason(), ReconnectPolicy::StopReason(reason));
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected);
        QCOMPARE(rig.facility.liftBlockCalls, 0);
        if (failure == QLatin1String("credentials")) {
            QCOMPARE(rig.freshFetches, 1);
            QCOMPARE(rig.facility.connectCalls.at(1).password, QStringLiteral("saved"));
            QCOMPARE(rig.facility.connectCalls.at(2).password, QStringLiteral("fresh"));
        }
        // The user's Connect starts over.
        rig.facility.failConnect.reset();
        rig.facility.unavailable = false;
        rig.facility.refusesCredentials = false;
        await(rig.service->connect());
        QCOMPARE(rig.reconnect.state(), AutoReconnect::State::Watching);
        QVERIFY(!rig.reconnect.inCharge());
    }

    // Fresh credentials that come with a new address for the server move the kill switch's
    // exemption there (the block is never lifted on the way); the same address leaves it.
    void freshCredentialsForAMovedServerMoveTheBlock_data()
    {
        QTest::addColumn<QString>("freshAddress");
        QTest::addColumn<QStringList>("blockedFor");
        QTest::newRow("server moved") << "192.0.2.8" << QStringList{"192.0.2.8"};
        QTest::newRow("same address") << "192.0.2.7" << QStringList{};
    }
    void freshCredentialsForAMovedServerMoveTheBlock()
    {
        QFETCH(QString, freshAddress);
        QFETCH(QStringList, blockedFor);
        Rig rig;
        rig.connectedByTheUser();
        rig.facility.blocked = true;
        rig.facility.blockedFor.clear(); // the user's Connect puts the block in place: not counted
        rig.fresh->serverAddress = freshAddress;
        rig.facility.refusesCredentials = true;
        rig.facility.report(FacilityState::Disconnected);
        rig.advance(1s);
        rig.facility.fail(); // refused: fresh credentials next, at once
        rig.advance(0ms);
        QCOMPARE(rig.attempts(), 2);
        QCOMPARE(rig.facility.connectCalls.last().serverAddress, freshAddress);
        QCOMPARE(rig.facility.blockedFor, blockedFor);
        QCOMPARE(rig.facility.liftBlockCalls, 0);
    }

    // A change of network sends a waiting attempt at once; during an attempt it makes the next
    // one go at once should this one fail; while up, the tunnel is checked.
    void aNetworkChangeTriesAtOnce()
    {
        Rig rig;
        rig.connectedByTheUser();
        rig.facility.report(FacilityState::Disconnected);
        rig.advance(1s);
        rig.facility.fail(); // first attempt failed: the next waits 2 s
        rig.advance(500ms);
        QCOMPARE(rig.attempts(), 1);
        rig.reconnect.networkChanged();
        rig.advance(0ms);
        QCOMPARE(rig.attempts(), 2);
        rig.reconnect.networkChanged();
        rig.facility.fail();
        rig.advance(0ms);
        QCOMPARE(rig.attempts(), 3);
        rig.facility.report(FacilityState::Connected);
        QCOMPARE(rig.service->status(), VpnStatus::Connected);
        // Up, the tunnel's own changes (its address, just after it came up) are not checked; a
        // burst of changes later is followed by one check of the tunnel; alive, it stays.
        rig.reconnect.networkChanged();
        rig.advance(AutoReconnect::kOwnChanges);
        QCOMPARE(rig.probes, 0);
        rig.reconnect.networkChanged();
        rig.advance(500ms);
        rig.reconnect.networkChanged();
        rig.advance(1min);
        QCOMPARE(rig.probes, 1);
        QCOMPARE(rig.lastPatience, AutoReconnect::kQuickProbe);
        QCOMPARE(rig.attempts(), 3);
        QCOMPARE(rig.facility.disconnectCalls, 0);
    }

    // An attempt that hangs in connecting is stopped after 15 s and the next one timed.
    void aHangingAttemptIsStoppedAndRetried()
    {
        Rig rig;
        rig.connectedByTheUser();
        rig.facility.report(FacilityState::Disconnected);
        rig.advance(1s);
        rig.facility.report(FacilityState::Connecting);
        rig.facility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        rig.advance(AutoReconnect::kAttemptTimeout);
        QCOMPARE(rig.facility.dropDeadCalls, 1);
        QCOMPARE(rig.facility.disconnectCalls, 0);
        QCOMPARE(rig.service->status(), VpnStatus::Connecting);
        rig.advance(2s);
        QCOMPARE(rig.attempts(), 2);
        QCOMPARE(rig.facility.liftBlockCalls, 0);
    }

    // On resume the tunnel is checked: alive, it is left alone; dead, it is taken down (not by
    // a Disconnect of the user's) and made anew at once.
    // Without a route to the server nothing is probed: the SA is the facility's to resume.
    void resumeChecksTheTunnel_data()
    {
        QTest::addColumn<bool>("route");
        QTest::addColumn<bool>("probeAnswers");
        QTest::newRow("alive") << true << true;
        QTest::newRow("dead") << true << false;
        QTest::newRow("no route to the server") << false << false;
    }
    void resumeChecksTheTunnel()
    {
        QFETCH(bool, route);
        QFETCH(bool, probeAnswers);
        Rig rig;
        rig.connectedByTheUser();
        rig.routeToServer = route;
        rig.probeAnswers = probeAnswers;
        rig.facility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        rig.reconnect.resumed();
        rig.advance(0ms);
        const bool dead = route && !probeAnswers;
        QCOMPARE(rig.probes, route ? 1 : 0);
        // After sleep a dead tunnel must be found quickly.
        if (route)
            QCOMPARE(rig.lastPatience, AutoReconnect::kQuickProbe);
        // Dead, the server is gone: no orderly goodbye that would wait for its answer.
        QCOMPARE(rig.facility.dropDeadCalls, dead ? 1 : 0);
        QCOMPARE(rig.facility.disconnectCalls, 0);
        QCOMPARE(rig.attempts(), dead ? 1 : 0);
        if (dead) {
            QCOMPARE(rig.statuses, QList<VpnStatus>{VpnStatus::Connecting});
            rig.facility.report(FacilityState::Connected);
            QCOMPARE(rig.service->status(), VpnStatus::Connected);
        }
        QCOMPARE(rig.facility.liftBlockCalls, 0);
        QCOMPARE(rig.reconnect.state(), AutoReconnect::State::Up);
    }

    // A facility without dead-peer detection keeps a tunnel to a restarted server up: the
    // tunnel is probed now and then, and made anew when dead. With detection, it is left to it.
    void withoutDeadPeerDetectionTheTunnelIsProbedNowAndThen_data()
    {
        QTest::addColumn<bool>("detection");
        QTest::addColumn<bool>("probeAnswers");
        QTest::newRow("the facility detects dead peers") << true << false;
        QTest::newRow("no detection, the tunnel alive") << false << true;
        QTest::newRow("no detection, the server forgot the tunnel") << false << false;
    }
    void withoutDeadPeerDetectionTheTunnelIsProbedNowAndThen()
    {
        QFETCH(bool, detection);
        QFETCH(bool, probeAnswers);
        Rig rig;
        rig.facility.deadPeerDetection = detection;
        rig.connectedByTheUser();
        rig.probeAnswers = probeAnswers;
        rig.facility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        rig.advance(AutoReconnect::kLivenessInterval - 1ms);
        QCOMPARE(rig.probes, 0);
        rig.advance(1ms);
        rig.advance(0ms);
        QCOMPARE(rig.probes, detection ? 0 : 1);
        // A tunnel in use may sit behind a busy link's queues: the periodic check waits longer.
        if (!detection)
            QCOMPARE(rig.lastPatience, AutoReconnect::kPatientProbe);
        const bool dead = !detection && !probeAnswers;
        QCOMPARE(rig.facility.dropDeadCalls, dead ? 1 : 0);
        QCOMPARE(rig.attempts(), dead ? 1 : 0);
        if (dead) {
            // No probe while the new tunnel is on its way; up again, the checks go on.
            rig.advance(AutoReconnect::kLivenessInterval);
            QCOMPARE(rig.probes, 1);
            rig.facility.report(FacilityState::Connected);
            rig.probeAnswers = true;
            rig.advance(AutoReconnect::kLivenessInterval);
        } else {
            rig.advance(AutoReconnect::kLivenessInterval);
        }
        QCOMPARE(rig.probes, detection ? 0 : 2);
        // The user's Disconnect ends the checks.
        await(rig.service->disconnect(true));
        rig.advance(2 * AutoReconnect::kLivenessInterval);
        QCOMPARE(rig.probes, detection ? 0 : 2);
    }

    // The down report of a dead tunnel's teardown starts the new attempt at once, possibly
    // before the facility's call returns: the teardown's end leaves that attempt alone.
    void theNewAttemptOutrunsTheTeardown()
    {
        Rig rig;
        rig.connectedByTheUser();
        rig.probeAnswers = false;
        rig.reconnect.resumed();
        rig.advance(0ms); // found dead; the facility reports disconnecting and waits for charon
        QCOMPARE(rig.facility.dropDeadCalls, 1);
        rig.facility.report(FacilityState::Disconnected);
        rig.advance(0ms);
        QCOMPARE(rig.attempts(), 1);
        QCOMPARE(rig.reconnect.state(), AutoReconnect::State::Attempting);
        QTest::qWait(20); // the teardown's call returns
        QCOMPARE(rig.reconnect.state(), AutoReconnect::State::Attempting);
        QCOMPARE(rig.attempts(), 1);
    }

    // A probe that fails after every new tunnel (its target unreachable) stops being believed:
    // two tunnels made anew, then the third is left up.
    void aProbeThatAlwaysFailsIsNoLongerTrusted()
    {
        Rig rig;
        rig.connectedByTheUser();
        rig.probeAnswers = false;
        rig.facility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        for (int round = 0; round < 4; ++round) {
            rig.advance(AutoReconnect::kOwnChanges);
            rig.reconnect.networkChanged();
            rig.advance(AutoReconnect::kSettleAfterChange);
            if (rig.reconnect.state() == AutoReconnect::State::Attempting)
                rig.facility.report(FacilityState::Connected);
        }
        QCOMPARE(rig.probes, 4);
        QCOMPARE(rig.attempts(), 2);
        QCOMPARE(rig.reconnect.state(), AutoReconnect::State::Up);
    }

    // The user's own first attempt failing is no drop: the status falls back, nothing retries.
    void theUsersFailedFirstAttemptIsNotRetried()
    {
        Rig rig;
        rig.service->setServer(server(QStringLiteral("saved")));
        await(rig.service->connect());
        rig.facility.report(FacilityState::Connecting);
        rig.facility.fail();
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected);
        rig.advance(10min);
        QCOMPARE(rig.attempts(), 0);
        QVERIFY(!rig.reconnect.inCharge());
    }
};

QTEST_GUILESS_MAIN(TestAutoReconnect)
#include "tst_auto_reconnect.moc"
