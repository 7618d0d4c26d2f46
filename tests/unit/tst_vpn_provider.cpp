// The connection controller over the real VpnService with a scripted facility, a backend on real
// TLS, a fake clock for the one-second tick and the ten-second connecting time-out, and a real
// notice queue.
#include "engine/engine.h"
#include "providers/vpn_provider.h"
#include "i18n/translator.h"
#include "services/messenger_key.h"
#include "services/notice_messenger.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/snack_bar_service.h"
#include "support/test_server.h"
#include "support/test_translator.h"
#include "support/test_log_console.h"
#include "support/fake_clock.h"
#include "support/fake_user_state.h"
#include "support/log_capture.h"
#include "utils/log_console.h"
#include "support/await.h"
#include "support/signed_in_backend.h"
#include "support/vpn_service_rig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

namespace {

QString translated(const char *key)
{
    return test::testTranslator().translate(QString::fromLatin1(key));
}

// The connection controller over the tunnel service on fakes.
struct Rig : VpnServiceRig
{
    FakeClock clock;
    SignedInBackend net;
    MessengerKey key;
    NoticeMessenger notices;
    SnackBarService snackBar{key};
    FakeUserState user;
    Engine engine;
    QStringList shown; // notice texts, in the order they came up
    std::unique_ptr<VpnProvider> provider;

    Rig(FacilityState start = FacilityState::Disconnected, std::optional<ServerModel> saved = server(1),
        bool signedIn = true)
    {
        if (saved)
            preferences.setServer(saved);
        facility.current = start;
        user.authorized = signedIn;
        key.attach(&notices);
        QObject::connect(&notices, &NoticeMessenger::currentChanged, &notices, [this] { shown << notices.text(); });
    }

    ~Rig() { provider.reset(); }

    void start()
    {
        makeService();
        provider = std::make_unique<VpnProvider>(user.state(), snackBar, preferences, net.network(), *service, clock,
                                                 test::testTranslator());
        await(provider->init());
        settle();
    }

    // Lets queued broadcasts reach their listeners.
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

    int noticeCount() const { return shown.size() + notices.queued(); }
    int intents() const { return net.backend.requestCount(SignedInBackend::kIntentPath); }
    qint64 seconds() const { return provider->connectionTime().count(); }
};

} // namespace

class TestVpnProvider : public QObject
{
    Q_OBJECT

    FakeKeyValueStore m_languageStore; // the translator's own store

private Q_SLOTS:
    void initTestCase() { await(test::testTranslator().init(m_languageStore, QLocale(QLocale::English))); }

    void connectChecksItsPreconditions_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("noticeKey");
        QTest::newRow("signed out") << false << "VpnProvider: User is not allowed to use VPN."
                                    << "";
        QTest::newRow("no server") << true << ""
                                   << "choose_server";
    }

    void connectChecksItsPreconditions()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, log);
        QFETCH(QString, noticeKey);
        Rig rig(FacilityState::Disconnected, std::nullopt, signedIn);
        rig.net.setServers({}); // the first validation finds an empty catalogue
        rig.start();
        QVERIFY(!rig.provider->server());
        LogCapture logs;
        await(rig.provider->connect());
        Rig::settle();
        if (!log.isEmpty())
            QCOMPARE(logs.lines(), QStringList{log});
        QCOMPARE(rig.shown, noticeKey.isEmpty() ? QStringList{} : QStringList{translated(qPrintable(noticeKey))});
        QCOMPARE(rig.facility.connectCalls.size(), 0);
        QCOMPARE(rig.intents(), 0);
    }

    void connectReportsTheIntentAndAsksTheTunnel()
    {
        Rig rig;
        rig.start();
        await(rig.provider->connect());
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return rig.intents() == 1; }, 5000));
        const TestRequest intent = rig.net.backend.server.requests().last();
        QCOMPARE(intent.query.queryItemValue("serverId"), QStringLiteral("1"));
        QCOMPARE(intent.query.queryItemValue("connectedAt"), QString::number(rig.clock.now().toMSecsSinceEpoch()));
    }

    void failedIntentIsLoggedOnly()
    {
        Rig rig;
        rig.net.backend.faults.insert(SignedInBackend::kIntentPath, TestResponse::json(QJsonObject{}, 500));
        rig.start();
        LogCapture logs;
        await(rig.provider->connect());
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return logs.contains("VpnProvider: Error reporting connection intent"); }, 5000));
        QCOMPARE(rig.noticeCount(), 0);
    }

    void signingOut_data()
    {
        QTest::addColumn<FacilityState>("state");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("while connected") << FacilityState::Connected << 1;
        QTest::newRow("while connecting") << FacilityState::Connecting << 1;
        QTest::newRow("while disconnected") << FacilityState::Disconnected << 0;
    }

    void signingOut()
    {
        QFETCH(FacilityState, state);
        QFETCH(int, disconnects);
        Rig rig(state);
        rig.start();
        LogCapture logs;
        rig.user.set(false);
        QVERIFY(QTest::qWaitFor([&] { return rig.facility.disconnectCalls == disconnects; }, 2000));
        Rig::settle();
        QCOMPARE(rig.facility.disconnectCalls, disconnects);
        QCOMPARE(logs.contains("VpnProvider: User cannot use VPN, aborting connection..."), disconnects == 1);
    }

    void signingInWithoutServerPicksTheFirst_data()
    {
        QTest::addColumn<QList<ServerModel>>("catalogue");
        QTest::newRow("two servers") << QList<ServerModel>{server(10), server(11)};
        QTest::newRow("empty catalogue") << QList<ServerModel>{};
    }

    void signingInWithoutServerPicksTheFirst()
    {
        QFETCH(QList<ServerModel>, catalogue);
        Rig rig(FacilityState::Disconnected, std::nullopt, false);
        rig.start();
        rig.net.setServers(catalogue);
        QSignalSpy notified(rig.provider.get(), &VpnProvider::changed);
        rig.user.set(true);
        QVERIFY(notified.wait(5000));
        QCOMPARE(rig.net.backend.requestCount(SignedInBackend::kServersPath), 1);
        QCOMPARE(rig.provider->server(),
                 catalogue.isEmpty() ? std::nullopt : std::optional<ServerModel>(catalogue.first()));
    }

    void connectingTimeout_data()
    {
        QTest::addColumn<int>("connectedAfterSeconds"); // -1: never
        QTest::addColumn<int>("notices");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("stays connecting") << -1 << 1 << 1;
        QTest::newRow("connected after 9 s") << 9 << 0 << 0;
    }

    void connectingTimeout()
    {
        QFETCH(int, connectedAfterSeconds);
        QFETCH(int, notices);
        QFETCH(int, disconnects);
        Rig rig;
        rig.start();
        await(rig.provider->connect());
        rig.report(FacilityState::Connecting);
        QVERIFY(rig.provider->isConnectingTimerActive());
        if (connectedAfterSeconds >= 0) {
            rig.clock.advance(std::chrono::seconds(connectedAfterSeconds));
            rig.report(FacilityState::Connected);
        }
        rig.clock.advance(9s);
        Rig::settle();
        if (connectedAfterSeconds < 0)
            QCOMPARE(rig.noticeCount(), 0);
        rig.clock.advance(1s);
        Rig::settle();
        rig.clock.advance(30s); // fires at most once
        Rig::settle();
        QCOMPARE(rig.noticeCount(), notices);
        if (notices)
            QCOMPARE(rig.shown.first(), translated("try_again_later"));
        QVERIFY(QTest::qWaitFor([&] { return rig.facility.disconnectCalls == disconnects; }, 2000));
    }

    // Taking the tunnel down on purpose while it comes up is no failed attempt: no notice.
    void deliberateFallBackWhileConnectingShowsNoNotice_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("sign out") << "sign out";
        QTest::newRow("change server") << "change server";
        QTest::newRow("disconnect") << "disconnect";
    }

    void deliberateFallBackWhileConnectingShowsNoNotice()
    {
        QFETCH(QString, action);
        Rig rig;
        rig.start();
        await(rig.provider->connect());
        rig.report(FacilityState::Connecting);
        if (action == QLatin1String("sign out")) {
            rig.user.set(false);
        } else if (action == QLatin1String("change server")) {
            auto changing = rig.provider->changeServer(server(2));
            QVERIFY(QTest::qWaitFor([&] { return rig.facility.current == FacilityState::Disconnecting; }, 2000));
            rig.report(FacilityState::Disconnected);
            await(std::move(changing));
            QCOMPARE(rig.facility.connectCalls.size(), 2);
        } else {
            await(rig.provider->disconnect(true));
        }
        QVERIFY(QTest::qWaitFor([&] { return rig.facility.disconnectCalls == 1; }, 2000));
        rig.report(FacilityState::Disconnected);
        rig.clock.advance(30s);
        Rig::settle();
        QCOMPARE(rig.shown, QStringList());
        QCOMPARE(rig.noticeCount(), 0);
    }

    void aSavedServerWithoutItsSecretStillFollowsTheTunnel()
    {
        // The keychain lost the chosen server's secret (a failed write, a reset keychain): the
        // record cannot be used, yet the tunnel that is up must still be shown as up.
        Rig rig(FacilityState::Connected, std::nullopt);
        rig.store.setValue(PreferencesService::kServer,
                           QStringLiteral("{\"id\":7,\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_"
                                          "address\":\"a\",\"username\":\"u\",\"status\":1,\"ipAddress\":null}"));
        rig.net.setServers({server(10)});
        LogCapture logs;
        rig.start();
        QCOMPARE(rig.provider->status(), VpnStatus::Connected);
        QVERIFY(rig.provider->isSessionRunning());
        test::testLogConsole().flush();
        QCOMPARE(logs.lines().filter(QStringLiteral("Saved server unusable")).size(), 1);
        // The user picks a server again: signed in without one, the first of the catalogue.
        QVERIFY(QTest::qWaitFor([&] { return rig.provider->server().has_value(); }, 5000));
        rig.report(FacilityState::Disconnected);
        QCOMPARE(rig.provider->status(), VpnStatus::Disconnected);
    }

    void fallBackWhileExpectingUp_data()
    {
        QTest::addColumn<bool>("afterConnect");
        QTest::addColumn<FacilityState>("fallBack");
        QTest::addColumn<int>("notices");
        QTest::newRow("after connect, to disconnected") << true << FacilityState::Disconnected << 1;
        QTest::newRow("after connect, facility error") << true << FacilityState::Error << 1;
        QTest::newRow("without connect") << false << FacilityState::Disconnected << 0;
    }

    void fallBackWhileExpectingUp()
    {
        QFETCH(bool, afterConnect);
        QFETCH(FacilityState, fallBack);
        QFETCH(int, notices);
        Rig rig;
        rig.start();
        if (afterConnect)
            await(rig.provider->connect());
        rig.report(FacilityState::Connecting);
        rig.report(fallBack);
        QCOMPARE(rig.noticeCount(), notices);
        if (notices)
            QCOMPARE(rig.shown, QStringList{translated("try_again_later")});
        QCOMPARE(rig.facility.disconnectCalls, 0);
        QVERIFY(!rig.provider->isConnectingTimerActive());
    }

    // A request the system refuses outright (polkit) never becomes a status: the user is told
    // at once why, instead of "try again later", and nothing is left waiting.
    void aRefusedRequestIsToldAsNotPermitted_data()
    {
        QTest::addColumn<bool>("permissionDenied");
        QTest::addColumn<bool>("onDisconnect");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("connect, permission denied") << true << false << QStringList{translated("vpn_not_permitted")};
        QTest::newRow("disconnect, permission denied") << true << true << QStringList{translated("vpn_not_permitted")};
        QTest::newRow("connect, other failure") << false << false << QStringList{};
    }
    void aRefusedRequestIsToldAsNotPermitted()
    {
        QFETCH(bool, permissionDenied);
        QFETCH(bool, onDisconnect);
        QFETCH(QStringList, notices);
        Rig rig;
        rig.start();
        rig.facility.refuseAsNotPermitted = permissionDenied;
        if (onDisconnect) {
            rig.report(FacilityState::Connected);
            rig.facility.reportDuringDisconnect = {FacilityState::Connected}; // refused: the tunnel stays
            rig.facility.failDisconnect = QStringLiteral("permission denied: not authorised");
            await(rig.provider->disconnect(false));
        } else {
            rig.facility.failConnect = QStringLiteral("permission denied: not authorised");
            await(rig.provider->connect());
        }
        Rig::settle();
        QCOMPARE(rig.shown, notices);
        QCOMPARE(rig.provider->status(), onDisconnect ? VpnStatus::Connected : VpnStatus::Disconnected);
        QVERIFY(!rig.provider->isConnectingTimerActive());
    }

    void connectedTimeIsRecomputedEverySecond()
    {
        Rig rig;
        rig.start();
        QSignalSpy notified(rig.provider.get(), &VpnProvider::changed);
        rig.report(FacilityState::Connected);
        QVERIFY(rig.provider->isSessionRunning());
        QCOMPARE(rig.preferences.getVpnStartTime(), rig.clock.now().toMSecsSinceEpoch());
        const int before = notified.size();
        rig.clock.advance(65s);
        QCOMPARE(rig.seconds(), 65);
        QCOMPARE(notified.size() - before, 65);
        QCOMPARE(rig.provider->property("connectionTimeText").toString(), QStringLiteral("00:01:05"));
        // A late tick still shows the true time.
        rig.clock.setNow(rig.clock.now().addMSecs(4500));
        rig.clock.advance(1s);
        QCOMPARE(rig.seconds(), 70);
        rig.report(FacilityState::Disconnected);
        QCOMPARE(rig.seconds(), 0);
        QVERIFY(!rig.provider->isSessionRunning());
        QVERIFY(!rig.preferences.getVpnStartTime());
    }

    // A drop the client mends by itself: the status reads connecting for the whole of it (longer
    // than the user's ten-second time-out, with failed attempts between), no "try_again_later",
    // and the connected time runs on from the user's Connect; only giving up ends it.
    void anAutomaticReconnectKeepsTheTimeAndShowsNoNotice()
    {
        Rig rig;
        rig.start();
        AutoReconnect reconnect(*rig.service, rig.facility, rig.clock, {}, {}, ReconnectPolicy([] { return 0.5; }));
        await(rig.provider->connect());
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Connected);
        const qint64 start = *rig.preferences.getVpnStartTime();
        rig.clock.advance(60s);
        rig.report(FacilityState::Disconnected);
        QCOMPARE(rig.provider->status(), VpnStatus::Connecting);
        for (int failed = 0; failed < 3; ++failed) { // attempts after 1 s, 2 s and 4 s fail
            rig.clock.advance(std::chrono::seconds(1 << failed));
            Rig::settle();
            rig.report(FacilityState::Connecting);
            rig.report(FacilityState::Error);
            rig.report(FacilityState::Disconnected);
        }
        rig.clock.advance(8s);
        Rig::settle();
        rig.clock.advance(12s); // past the user's connecting time-out
        rig.report(FacilityState::Connecting);
        QCOMPARE(rig.provider->status(), VpnStatus::Connecting);
        QCOMPARE(rig.seconds(), 60 + 1 + 2 + 4 + 8 + 12);
        rig.report(FacilityState::Connected);
        QCOMPARE(rig.provider->status(), VpnStatus::Connected);
        QCOMPARE(*rig.preferences.getVpnStartTime(), start);
        rig.clock.advance(1s);
        QCOMPARE(rig.seconds(), 60 + 1 + 2 + 4 + 8 + 12 + 1);
        QCOMPARE(rig.noticeCount(), 0);
        QCOMPARE(rig.facility.disconnectCalls, 0);
    }

    void secondConnectedStartsNoSecondTimer()
    {
        Rig rig;
        rig.start();
        rig.report(FacilityState::Connected);
        const int timers = rig.clock.activeTimerCount();
        rig.clock.advance(3s);
        rig.service->onChange()->add(VpnStatus::Connected);
        Rig::settle();
        QCOMPARE(rig.clock.activeTimerCount(), timers);
        QCOMPARE(rig.seconds(), 3);
    }

    void startUpState_data()
    {
        QTest::addColumn<FacilityState>("tunnel");
        QTest::addColumn<int>("storedSecondsAgo"); // -1: nothing stored
        QTest::addColumn<int>("shownSeconds");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("storedAfter");
        QTest::newRow("up, stored 7 min ago") << FacilityState::Connected << 420 << 420 << true << true;
        QTest::newRow("up, nothing stored") << FacilityState::Connected << -1 << 0 << true << true;
        QTest::newRow("up, start in the future") << FacilityState::Connected << -30 << 0 << true << true;
        QTest::newRow("down, stored") << FacilityState::Disconnected << 420 << 0 << false << false;
    }

    // "Connect when Veln VPN starts": after start-up, to the last server, when signed in and
    // the tunnel is not up already; off by default.
    void connectsOnStartWhenTheSettingsAsk_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<FacilityState>("tunnel");
        QTest::addColumn<int>("connects");
        QTest::newRow("off (the default)") << false << true << FacilityState::Disconnected << 0;
        QTest::newRow("on") << true << true << FacilityState::Disconnected << 1;
        QTest::newRow("on, signed out") << true << false << FacilityState::Disconnected << 0;
        QTest::newRow("on, the tunnel is up already") << true << true << FacilityState::Connected << 0;
    }
    void connectsOnStartWhenTheSettingsAsk()
    {
        QFETCH(bool, setting);
        QFETCH(bool, signedIn);
        QFETCH(FacilityState, tunnel);
        QFETCH(int, connects);
        Rig rig(tunnel, server(4), signedIn);
        if (setting)
            rig.preferences.setConnectOnStart(true);
        rig.start();
        QCOMPARE(rig.facility.connectCalls.size(), connects);
        if (connects)
            QCOMPARE(rig.facility.connectCalls.first().serverAddress, server(4).serverAddress);
    }

    void startUpState()
    {
        QFETCH(FacilityState, tunnel);
        QFETCH(int, storedSecondsAgo);
        QFETCH(int, shownSeconds);
        QFETCH(bool, running);
        QFETCH(bool, storedAfter);
        Rig rig(tunnel);
        if (storedSecondsAgo != -1)
            rig.preferences.setVpnStartTime(rig.clock.now().addSecs(-storedSecondsAgo));
        rig.start();
        QCOMPARE(rig.seconds(), shownSeconds);
        QCOMPARE(rig.provider->isSessionRunning(), running);
        QCOMPARE(rig.preferences.getVpnStartTime().has_value(), storedAfter);
    }

    void connectedTimeSurvivesARestart()
    {
        Rig rig;
        rig.start();
        await(rig.provider->connect());
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Connected);
        rig.clock.advance(5min);
        QCOMPARE(rig.seconds(), 300);
        // Quit with the tunnel up (nothing is disposed at a quit), start again 2 minutes later.
        // The old process's objects are simply gone: cut off from everything that runs, and kept
        // aside (the provider goes first) until the end rather than leaked, so that the leak
        // checker of the sanitizer build sees only the client's own leaks.
        QObject::disconnect(rig.service->onChange(), nullptr, nullptr, nullptr);
        const std::unique_ptr<VpnService> previousVpn = std::move(rig.service);
        const std::unique_ptr<VpnProvider> previousProvider = std::move(rig.provider);
        rig.clock.setNow(rig.clock.now().addSecs(120));
        rig.start();
        QCOMPARE(rig.seconds(), 420);
        QVERIFY(rig.provider->isSessionRunning());
        rig.clock.advance(1s);
        QCOMPARE(rig.seconds(), 421);
    }

    void disconnectResetsAtOnceAndAsksForNothingMore_data()
    {
        QTest::addColumn<bool>("userRequested");
        QTest::newRow("user requested") << true;
        QTest::newRow("internal") << false;
    }

    // Nothing else is asked of the platform on a disconnect: a call that no part of the program
    // answers would end in a "MissingPluginException" line on every disconnect.
    void disconnectResetsAtOnceAndAsksForNothingMore()
    {
        QFETCH(bool, userRequested);
        Rig rig;
        rig.start();
        rig.report(FacilityState::Connected);
        rig.clock.advance(65s);
        LogCapture logs;
        await(rig.provider->disconnect(userRequested)); // the facility has not reported it down yet
        QCOMPARE(rig.service->status(), VpnStatus::Disconnecting);
        QCOMPARE(rig.seconds(), 0);
        QVERIFY(!rig.provider->isSessionRunning());
        QVERIFY(!rig.preferences.getVpnStartTime());
        rig.report(FacilityState::Disconnected);
        Rig::settle();
        QCOMPARE(rig.service->status(), VpnStatus::Disconnected);
        for (const QString &line : logs.lines()) {
            QVERIFY2(!line.contains(QLatin1String("review"), Qt::CaseInsensitive), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("MissingPluginException")), qPrintable(line));
        }
    }

    void changingServersReportsTheNewServerAndRestartsTheTime()
    {
        Rig rig;
        rig.start();
        rig.report(FacilityState::Connected);
        rig.clock.advance(30s);
        rig.facility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        await(rig.provider->changeServer(server(2)));
        QCOMPARE(rig.provider->server(), std::optional<ServerModel>(server(2)));
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QCOMPARE(rig.facility.connectCalls.last().serverAddress, QStringLiteral("vpn2.example.org"));
        QVERIFY(QTest::qWaitFor([&] { return rig.intents() == 1; }, 5000));
        QCOMPARE(rig.net.backend.server.requests().last().query.queryItemValue("serverId"), QStringLiteral("2"));
        Rig::settle();
        QCOMPARE(rig.seconds(), 0);
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Connected);
        QCOMPARE(rig.seconds(), 0);
        rig.clock.advance(2s);
        QCOMPARE(rig.seconds(), 2);
    }

    // A second pick while the first change waits for the tunnel to go down: the first change
    // reconnects once, to the later server, and watches that attempt again (a fall back from
    // connecting is a failure told to the user). Under the sanitizers this also catches the
    // first change calling back into the second's finished frame.
    void overlappingServerChangesReconnectOnceAndWatchAgain()
    {
        Rig rig;
        rig.start();
        rig.report(FacilityState::Connected);
        auto first = rig.provider->changeServer(server(2));
        QVERIFY(QTest::qWaitFor([&] { return rig.facility.current == FacilityState::Disconnecting; }, 2000));
        await(rig.provider->changeServer(server(3)));
        rig.report(FacilityState::Disconnected);
        await(std::move(first));
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QCOMPARE(rig.facility.connectCalls.first().serverAddress, QStringLiteral("vpn3.example.org"));
        QVERIFY(QTest::qWaitFor([&] { return rig.intents() == 1; }, 5000));
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Disconnected);
        QCOMPARE(rig.shown, QStringList{translated("try_again_later")});
        Rig::settle();
        QCOMPARE(rig.intents(), 1);
    }

    void initFailureIsLoggedAndStartUpGoesOn()
    {
        Rig rig(FacilityState::Connected);
        rig.facility.failInitialise = QStringLiteral("charon is down");
        LogCapture logs;
        rig.start();
        const QStringList lines = logs.lines().filter(QStringLiteral("VpnProvider: VPNProvider init error: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("charon is down")), qPrintable(lines.first()));
        // Still listening to the broadcast.
        QSignalSpy notified(rig.provider.get(), &VpnProvider::changed);
        rig.service->onChange()->add(VpnStatus::Connecting);
        Rig::settle();
        QCOMPARE(notified.size(), 1);
    }

    void disposeStopsListeningAndClosesTheBroadcast()
    {
        Rig rig;
        rig.start();
        rig.report(FacilityState::Connected);
        QSignalSpy notified(rig.provider.get(), &VpnProvider::changed);
        rig.provider->dispose();
        QVERIFY(rig.service->onChange()->isClosed());
        rig.user.set(false);
        rig.clock.advance(5s);
        Rig::settle();
        QCOMPARE(notified.size(), 0);
        QCOMPARE(rig.facility.disconnectCalls, 0);
    }
};

QTEST_MAIN(TestVpnProvider)
#include "tst_vpn_provider.moc"
