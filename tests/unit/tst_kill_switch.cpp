// "Block traffic outside the VPN" through the connection controller and the real VpnService on a
// scripted facility: when the block goes up, which events keep it, which lift it, and what a
// start after a crash does with a block it finds. The facility records every call in order, so
// a row reads as the conversation with the system.
#include "i18n/translator.h"
#include "providers/vpn_provider.h"
#include "services/messenger_key.h"
#include "services/notice_messenger.h"
#include "services/preferences_service.h"
#include "services/snack_bar_service.h"
#include "support/test_server.h"
#include "support/test_translator.h"
#include "support/fake_clock.h"
#include "support/fake_user_state.h"
#include "support/await.h"
#include "support/gate.h"
#include "support/signed_in_backend.h"
#include "support/vpn_service_rig.h"

#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

// One run of the app over a store and a facility that outlive it (the preferences file and the
// system's firewall survive a crash; the app's objects do not).
struct Rig : VpnServiceRig
{
    FakeClock clock;
    SignedInBackend net;
    MessengerKey key;
    NoticeMessenger notices;
    SnackBarService snackBar{key};
    FakeUserState user;
    QStringList shown;
    std::unique_ptr<VpnProvider> provider;

    Rig()
    {
        key.attach(&notices);
        QObject::connect(&notices, &NoticeMessenger::currentChanged, &notices, [this] { shown << notices.text(); });
    }
    ~Rig() { stop(); }

    void start()
    {
        if (!preferences.getServer())
            preferences.setServer(server(1));
        makeService();
        provider = std::make_unique<VpnProvider>(user.state(), snackBar, preferences, net.network(), *service, clock,
                                                 test::testTranslator());
        await(provider->init());
        settle();
    }
    // The app ends without a word to the facility: a quit, or a crash.
    void stop()
    {
        provider.reset();
        service.reset();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void report(FacilityState state)
    {
        facility.report(state);
        settle();
    }

    void step(const QString &action)
    {
        if (action == QLatin1String("connect"))
            await(provider->connect());
        else if (action == QLatin1String("up"))
            report(FacilityState::Connected);
        else if (action == QLatin1String("drop")) {
            report(FacilityState::Error);
            report(FacilityState::Disconnected);
        } else if (action == QLatin1String("disconnect")) {
            await(provider->disconnect(true));
            report(FacilityState::Disconnected);
        } else if (action == QLatin1String("timeout")) {
            // The app gives up on a connection attempt of its own accord.
            await(provider->disconnect(false));
            report(FacilityState::Disconnected);
        } else if (action == QLatin1String("logout")) {
            user.set(false);
            // The controller reacts in a task of its own; it ends with the lift.
            const bool lifted = QTest::qWaitFor(
                [this] { return facility.calls.value(facility.calls.size() - 1) == QLatin1String("lift"); });
            QVERIFY2(lifted, qPrintable(facility.calls.join(QLatin1String(", "))));
        } else if (action == QLatin1String("off"))
            await(provider->setBlockOutsideTunnel(false));
        else if (action == QLatin1String("on"))
            await(provider->setBlockOutsideTunnel(true));
        else if (action == QLatin1String("change")) {
            auto changing = provider->changeServer(server(2));
            settle();
            report(FacilityState::Disconnected);
            await(std::move(changing));
        } else if (action == QLatin1String("restart")) {
            // Killed (or quit): the tunnel is whatever charon holds, down here.
            stop();
            newRun();
            facility.current = FacilityState::Disconnected;
            start();
        } else if (action == QLatin1String("refuse-block"))
            facility.failBlock = QStringLiteral("nft: permission denied");
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + action));
        settle();
    }
};

} // namespace

class TestKillSwitch : public QObject
{
    Q_OBJECT

    FakeKeyValueStore m_languageStore;

private Q_SLOTS:
    void initTestCase() { await(test::testTranslator().init(m_languageStore, QLocale(QLocale::English))); }

    void followsTheTunnelsLife_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("calls");   // what the facility was asked, in order
        QTest::addColumn<QString>("blockLeft");   // the exempt server of the block left, or empty
        QTest::addColumn<bool>("trafficBlocked"); // what the window says at the end
        QTest::addColumn<QString>("notice");      // key of the last notice, or empty

        const QString one = QStringLiteral("vpn1.example.org");
        const QString two = QStringLiteral("vpn2.example.org");
        const QStringList connectOne{"block " + one, "connect " + one};

        QTest::newRow("connect: blocked before the tunnel is asked for")
            << "connect up" << connectOne << one << false << "";
        QTest::newRow("drop: still blocked, and the window says so")
            << "connect up drop" << connectOne << one << true << "";
        QTest::newRow("connecting given up by the app: still blocked")
            << "connect timeout" << (connectOne + QStringList{"disconnect"}) << one << true << "";
        QTest::newRow("deliberate disconnect lifts it")
            << "connect up disconnect" << (connectOne + QStringList{"disconnect", "lift"}) << "" << false << "";
        QTest::newRow("disconnect after a drop lifts it")
            << "connect up drop disconnect" << (connectOne + QStringList{"disconnect", "lift"}) << "" << false << "";
        QTest::newRow("sign-out lifts it")
            << "connect up logout" << (connectOne + QStringList{"disconnect", "lift"}) << "" << false << "";
        QTest::newRow("sign-out after a drop lifts it")
            << "connect up drop logout" << (connectOne + QStringList{"lift"}) << "" << false << "";
        QTest::newRow("setting off lifts it, a drop then leaves traffic free")
            << "connect up off drop" << (connectOne + QStringList{"lift"}) << "" << false << "";
        QTest::newRow("setting on while connected blocks")
            << "off connect up on" << QStringList{"lift", "connect " + one, "block " + one} << one << false << "";
        QTest::newRow("setting off: connect never blocks")
            << "off connect up drop" << QStringList{"lift", "connect " + one} << "" << false << "";
        QTest::newRow("server change moves the exemption, never lifting")
            << "connect up change up" << (connectOne + QStringList{"disconnect", "block " + two, "connect " + two})
            << two << false << "";
        QTest::newRow("quit while connected keeps tunnel and block") << "connect up" << connectOne << one << false << "";
        QTest::newRow("crash with the tunnel wanted: block kept, connected again")
            << "connect up drop restart" << (connectOne + connectOne) << one << true << "";
        QTest::newRow("crash after a deliberate disconnect's block: nothing to do")
            << "connect up disconnect restart" << (connectOne + QStringList{"disconnect", "lift"}) << "" << false << "";
        QTest::newRow("block refused: no tunnel, said in words")
            << "refuse-block connect" << QStringList{"block " + one} << "" << false << "kill_switch_failed";
    }

    void followsTheTunnelsLife()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, calls);
        QFETCH(QString, blockLeft);
        QFETCH(bool, trafficBlocked);
        QFETCH(QString, notice);

        Rig rig;
        rig.start();
        for (const QString &action : steps.split(QLatin1Char(' ')))
            rig.step(action);

        QCOMPARE(rig.facility.calls, calls);
        QCOMPARE(rig.facility.block.value_or(QString()), blockLeft);
        QCOMPARE(rig.provider->trafficBlocked(), trafficBlocked);
        const QString last = rig.shown.isEmpty() ? QString() : rig.shown.last();
        QCOMPARE(last, notice.isEmpty() ? QString() : test::testTranslator().translate(notice));
    }

    // A block that takes its time (the firewall's work) does not hold the tunnel up: both are
    // asked for at once. The tunnel reads connecting until the block is confirmed, whatever the
    // facility says; a block that then fails takes the tunnel down, and connected was never shown.
    void tunnelAskedForBesideTheBlock_data()
    {
        QTest::addColumn<bool>("blockFails");
        QTest::addColumn<QStringList>("extraCalls");
        QTest::addColumn<VpnStatus>("finalStatus");
        QTest::addColumn<QString>("notice");
        QTest::newRow("block confirmed: connected then") << false << QStringList() << VpnStatus::Connected << "";
        QTest::newRow("block refused: tunnel taken down, said in words")
            << true << QStringList{"disconnect"} << VpnStatus::Disconnecting << "kill_switch_failed";
    }

    void tunnelAskedForBesideTheBlock()
    {
        QFETCH(bool, blockFails);
        QFETCH(QStringList, extraCalls);
        QFETCH(VpnStatus, finalStatus);
        QFETCH(QString, notice);

        Rig rig;
        rig.start();
        Gate blockAnswer;
        rig.facility.blockAnswer = &blockAnswer;
        QList<VpnStatus> shown;
        QObject::connect(rig.service->onChange(), &VpnStatusBroadcast::changed, &blockAnswer,
                         [&shown](VpnStatus status) { shown << status; });
        auto connecting = rig.provider->connect();
        Rig::settle();
        const QString one = QStringLiteral("vpn1.example.org");
        QCOMPARE(rig.facility.calls, (QStringList{"block " + one, "connect " + one}));
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Connected);
        QCOMPARE(rig.service->status(), VpnStatus::Connecting);

        if (blockFails)
            rig.facility.failBlock = QStringLiteral("nft: permission denied");
        blockAnswer.open();
        await(std::move(connecting));
        Rig::settle();
        QCOMPARE(rig.facility.calls, (QStringList{"block " + one, "connect " + one} + extraCalls));
        QCOMPARE(rig.service->status(), finalStatus);
        QCOMPARE(shown.contains(VpnStatus::Connected), !blockFails);
        QCOMPARE(rig.service->killSwitch().blocking(), !blockFails);
        const QString last = rig.shown.isEmpty() ? QString() : rig.shown.last();
        QCOMPARE(last, notice.isEmpty() ? QString() : test::testTranslator().translate(notice));
    }

    // The wish for the tunnel is what tells the next start to keep a block: while the preferences
    // file has not stored it yet, a kill would leave a block taken for unwanted and lifted. So
    // the tunnel reads connecting until the wish is stored as well as the block confirmed.
    void connectedOnlyOnceTheWishIsStored()
    {
        Rig rig;
        rig.start();
        rig.store.setHoldBack(true);
        auto connecting = rig.provider->connect();
        Rig::settle();
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Connected);
        QTest::qWait(50);
        QCOMPARE(rig.service->status(), VpnStatus::Connecting);
        rig.store.setHoldBack(false);
        await(std::move(connecting));
        Rig::settle();
        QCOMPARE(rig.service->status(), VpnStatus::Connected);
        QVERIFY(rig.service->killSwitch().blocking());
    }

    // A block left by an earlier run that nobody wants any more (the tunnel was not wanted, or the
    // setting is off now) is lifted at start, and nothing connects.
    void unwantedBlockLiftedAtStart_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("tunnel not wanted") << false << true;
        QTest::newRow("setting turned off") << true << false;
    }

    void unwantedBlockLiftedAtStart()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, enabled);
        Rig rig;
        rig.facility.block = QStringLiteral("vpn1.example.org");
        rig.store.setValue(PreferencesService::kTunnelWanted, wanted);
        rig.store.setValue(PreferencesService::kBlockOutsideTunnel, enabled);
        rig.start();
        QCOMPARE(rig.facility.calls, QStringList{"lift"});
        QVERIFY(!rig.facility.block);
        QVERIFY(!rig.provider->trafficBlocked());
    }

    // The setting is stored, on by default, and read again by the next run.
    void settingIsRemembered()
    {
        Rig rig;
        rig.start();
        QVERIFY(rig.provider->blockOutsideTunnel());
        QSignalSpy changed(rig.provider.get(), &VpnProvider::blockOutsideTunnelChanged);
        rig.step(QStringLiteral("off"));
        QCOMPARE(changed.count(), 1);
        rig.step(QStringLiteral("restart"));
        QVERIFY(!rig.provider->blockOutsideTunnel());
    }
};

QTEST_MAIN(TestKillSwitch)
#include "tst_kill_switch.moc"
