// The tray's menu: its entries for each state, in the current language, and what choosing one
// does, over the real connection controller and VpnService on a scripted facility.
#include "engine/engine.h"
#include "i18n/translation_table.h"
#include "i18n/translator.h"
#include "providers/tray_menu.h"
#include "providers/vpn_provider.h"
#include "services/messenger_key.h"
#include "services/notice_messenger.h"
#include "services/preferences_service.h"
#include "services/snack_bar_service.h"
#include "services/tray_service.h"
#include "support/test_translator.h"
#include "support/fake_clock.h"
#include "support/fake_user_state.h"
#include "support/fake_tray_icon.h"
#include "support/await.h"
#include "support/signed_in_backend.h"
#include "support/vpn_service_rig.h"

#include <QtTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

namespace {

QString tableText(const QString &language, const QString &key)
{
    return TranslationTable::load(QStringLiteral(":/assets/languages/%1.json").arg(language)).lookup(key).value_or(QString());
}

QString actionName(TrayAction action)
{
    switch (action) {
    case TrayAction::None:
        return QStringLiteral("-");
    case TrayAction::Connect:
        return QStringLiteral("connect");
    case TrayAction::Disconnect:
        return QStringLiteral("disconnect");
    case TrayAction::ShowWindow:
        return QStringLiteral("show");
    case TrayAction::Quit:
        return QStringLiteral("quit");
    }
    return QStringLiteral("?");
}

// One line per entry: "text | action | on/off".
QStringList describe(const TrayMenuItems &items)
{
    QStringList lines;
    for (const TrayMenuItem &item : items)
        lines << QStringLiteral("%1 | %2 | %3").arg(item.text, actionName(item.action), item.enabled ? "on" : "off");
    return lines;
}

ServerModel frankfurt()
{
    return ServerModel{7,
                       QStringLiteral("Frankfurt"),
                       QStringLiteral("de"),
                       QStringLiteral("Germany"),
                       QStringLiteral("vpn7.example.org"),
                       QStringLiteral("user7"),
                       QStringLiteral("secret7"),
                       true,
                       std::nullopt};
}

struct Rig : VpnServiceRig
{
    FakeClock clock;
    SignedInBackend net;
    MessengerKey key;
    NoticeMessenger notices;
    SnackBarService snackBar{key};
    FakeUserState user;
    Engine engine;
    std::unique_ptr<VpnProvider> provider;
    FakeTrayIcon tray;
    int quits = 0;
    std::unique_ptr<TrayMenu> menu;

    explicit Rig(bool signedIn = true)
    {
        preferences.setServer(frankfurt());
        user.authorized = signedIn;
        key.attach(&notices);
        makeService();
        const VpnProvider::UserState state = user.state();
        provider = std::make_unique<VpnProvider>(state, snackBar, preferences, net.network(), *service, clock,
                                                 test::testTranslator());
        await(provider->init());
        menu = std::make_unique<TrayMenu>(tray, *provider, state, test::testTranslator(), [this] { ++quits; });
        settle();
    }

    ~Rig()
    {
        menu.reset();
        provider.reset();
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

    QString entry(int row) const { return tray.menu.size() > row ? describe(tray.menu).at(row) : QString(); }
};

} // namespace

class TestTrayMenu : public QObject
{
    Q_OBJECT

    FakeKeyValueStore m_languageStore; // the translator remembers choices here

private Q_SLOTS:
    void initTestCase() { await(test::testTranslator().init(m_languageStore, QLocale(QLocale::English))); }

    void entriesFollowTheState_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("entries");

        const QString show = QStringLiteral("Show Veln VPN | show | on");
        const QString quit = QStringLiteral("Quit | quit | on");
        const QString server = QStringLiteral("Server: Frankfurt | - | off");
        const QString noServer = QStringLiteral("No server chosen | - | off");
        QTest::newRow("disconnected, ready")
            << VpnStatus::Disconnected << true << true << false
            << QStringList{"VPN disconnected | - | off", "Connect | connect | on", server, show, quit};
        QTest::newRow("disconnected, no server yet")
            << VpnStatus::Disconnected << true << false << false
            << QStringList{"VPN disconnected | - | off", "Connect | connect | off", noServer, show, quit};
        QTest::newRow("signed out: nothing to connect with, no server named")
            << VpnStatus::Disconnected << false << true << false
            << QStringList{"VPN disconnected | - | off", "Connect | connect | off", noServer, show, quit};
        QTest::newRow("connecting: the attempt can be stopped")
            << VpnStatus::Connecting << true << true << false
            << QStringList{"VPN connecting… | - | off", "Disconnect | disconnect | on", server, show, quit};
        QTest::newRow("connected") << VpnStatus::Connected << true << true << false
                                   << QStringList{"VPN connected | - | off", "Disconnect | disconnect | on", server,
                                                  show, quit};
        QTest::newRow("disconnecting: nothing to do")
            << VpnStatus::Disconnecting << true << true << false
            << QStringList{"VPN disconnecting… | - | off", "Disconnect | disconnect | off", server, show, quit};
        QTest::newRow("tunnel gone, traffic blocked: Disconnect is the way online")
            << VpnStatus::Disconnected << true << true << true
            << QStringList{"VPN down: traffic blocked | - | off", "Disconnect | disconnect | on", server, show, quit};
        QTest::newRow("connected with the kill switch: as ever")
            << VpnStatus::Connected << true << true << true
            << QStringList{"VPN connected | - | off", "Disconnect | disconnect | on", server, show, quit};
    }

    void entriesFollowTheState()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, signedIn);
        QFETCH(bool, server);
        QFETCH(bool, blocked);
        QFETCH(QStringList, entries);
        const TrayMenu::State state{status, signedIn,
                                    server ? std::optional<QString>(QStringLiteral("Frankfurt")) : std::nullopt, blocked};
        QCOMPARE(describe(TrayMenu::itemsFor(state, test::testTranslator())), entries);
        // The status line says what the tooltip says.
        const bool blockedWithoutTunnel = blocked && status == VpnStatus::Disconnected;
        QCOMPARE(TrayMenu::itemsFor(state, test::testTranslator()).first().text,
                 tableText("en", blockedWithoutTunnel ? QStringLiteral("tray_status_blocked")
                                                      : TrayService::tooltipKeyFor(status)));
    }

    void menuFollowsTheConnection()
    {
        Rig rig;
        QCOMPARE(rig.entry(1), QStringLiteral("Connect | connect | on"));
        rig.report(FacilityState::Connecting);
        QCOMPARE(rig.entry(0), QStringLiteral("VPN connecting… | - | off"));
        rig.report(FacilityState::Connected);
        QCOMPARE(rig.entry(1), QStringLiteral("Disconnect | disconnect | on"));
        // The connected time ticks every second; the menu is not sent again for it.
        const int sets = rig.tray.menuSets;
        rig.clock.advance(3s);
        Rig::settle();
        QCOMPARE(rig.tray.menuSets, sets);
        // Signing out names no server and offers no connection.
        rig.report(FacilityState::Disconnected);
        rig.user.set(false);
        Rig::settle();
        QCOMPARE(rig.entry(1), QStringLiteral("Connect | connect | off"));
        QCOMPARE(rig.entry(2), QStringLiteral("No server chosen | - | off"));
    }

    void menuFollowsTheLanguage()
    {
        Rig rig;
        await(test::testTranslator().changeLanguage(QLocale(QLocale::German)));
        Rig::settle();
        const TrayMenuItems german = rig.tray.menu;
        await(test::testTranslator().changeLanguage(QLocale(QLocale::English)));
        QCOMPARE(german.size(), 5);
        QCOMPARE(german.at(0).text, tableText("de", "tray_status_disconnected"));
        QCOMPARE(german.at(1).text, tableText("de", "connect"));
        QCOMPARE(german.at(2).text, QStringLiteral("Server: Frankfurt"));
        QCOMPARE(german.at(3).text, tableText("de", "tray_show_window"));
        QCOMPARE(german.at(4).text, tableText("de", "tray_quit"));
        QVERIFY(german.at(4).text != tableText("en", "tray_quit"));
    }

    void choosingAnEntry()
    {
        Rig rig;
        rig.tray.choose(TrayAction::Connect);
        Rig::settle();
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        QCOMPARE(rig.facility.connectCalls.first().serverAddress, QStringLiteral("vpn7.example.org"));
        rig.report(FacilityState::Connecting);
        rig.report(FacilityState::Connected);
        // Connect is not on the menu while connected: choosing it again does nothing.
        rig.tray.choose(TrayAction::Connect);
        Rig::settle();
        QCOMPARE(rig.facility.connectCalls.size(), 1);
        rig.tray.choose(TrayAction::Disconnect);
        QTRY_COMPARE(rig.facility.disconnectCalls, 1);
        QCOMPARE(rig.quits, 0);
        rig.tray.choose(TrayAction::ShowWindow); // the tray icon's own
        rig.tray.choose(TrayAction::Quit);
        QCOMPARE(rig.quits, 1);
    }

    void disabledConnectDoesNothing()
    {
        Rig rig(false);
        rig.tray.choose(TrayAction::Connect);
        Rig::settle();
        QVERIFY(rig.facility.connectCalls.isEmpty());
    }
};

QTEST_MAIN(TestTrayMenu)
#include "tst_tray_menu.moc"
