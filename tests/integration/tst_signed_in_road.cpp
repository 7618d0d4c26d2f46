// The road of a signed-in user through the real routed interface, driven by mouse clicks on the
// items a user sees (found by objectName) in an offscreen window:
//   signed in → splash → home shows "choose_server" → server list (skeleton, then rows) → pick a
//   server → home shows it → connect → "disconnect", timer ticking, tray told "connected" →
//   (real tunnel: virtual IP assigned, a ping goes through) → disconnect → account tab (profile
//   filled) → language → Deutsch → interface and tray tooltip in German → logout dialog →
//   confirm → "/login".
// Start-up is the application's own (veln::main) with the development backend as the backend and
// a session seeded into the keychain the way an earlier sign-in leaves it.
//
// The tunnel: where root and namespaces allow, ctest runs this test inside the tunnel lab of
// tests/e2e (run-e2e.sh --lab-optional): the backend's catalogue then holds the lab's servers, the
// application drives the lab's client charon over VICI (ViciVpnFacility), and Connect brings
// up a real IKEv2 + EAP tunnel to the responder: a virtual IP is assigned and a ping goes through
// it. Elsewhere the same road runs on the fake VPN facility, which the test answers for, and the
// function tunnelThroughTheRealResponder is reported as skipped (never as passed).
//
// With VELN_SCREENSHOT_DIR set, every stop of the road is saved there as a PNG (English), and the
// home tab and the server list once more in German and Arabic.
#include "app_main.h"
#include "config/app_config.h"
#include "dev_backend.h"
#include "engine/engine.h"
#include "i18n/translator.h"
#include "plugins/vici_vpn_facility.h"
#include "providers/server_list_model.h"
#include "providers/server_search_model.h"
#include "router/router.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client.h"
#include "support/test_translator.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/net/recording_analytics_service.h"
#include "support/fake_tray_icon.h"
#include "support/secret_log_watch.h"
#include "support/tunnel_lab.h"
#include "providers/provider_tree.h"
#include "services/services.h"

#include <QDir>
#include <QImage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <functional>

using namespace veln;
using namespace veln::test;
using veln::dev::DevBackend;
using veln::dev::DevFault;

namespace {

const QString kEmail = QStringLiteral("road@example.org");
const QString kCode = QStringLiteral("246810");
const QString kServers = QStringLiteral("/backend/vpn-servers");
constexpr int kDpdDelaySeconds = 2;
// Generous bound for the real tunnel to come up or go down (the lab retransmits within 4.4 s).
constexpr int kTunnelMs = 30000;

QString tableText(const QString &code, const QString &key)
{
    QFile file(QStringLiteral(":/assets/languages/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toString();
}

// The application as the host starts it, on fakes of the platform where a test needs them.
struct RunningApp
{
    DevBackend backend;
    std::optional<AppConfig> config;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<QQuickWindow> window;
    FakeTrayIcon *tray = nullptr;   // owned by the engine
    const TunnelLab *lab = nullptr; // the real responder, when the road runs in the lab
    FakeVpnFacility *vpn = nullptr; // else the fake facility the test answers for
    FakeKeyValueStore *preferences = nullptr;

    ~RunningApp()
    {
        engine.reset();
        window.reset();
    }

    // A backend, a keychain holding a session of an account made by signing in with the e-mailed
    // code, and the application started on them. `locale`: a language chosen earlier ("de_DE").
    // With `tunnelLab` the catalogue is the lab's servers and the facility is charon over VICI.
    bool start(const QString &locale = {}, const TunnelLab *tunnelLab = nullptr)
    {
        SecretLogWatch::watchActive(backend);
        lab = tunnelLab;
        DevBackend::Options options;
        options.fixedCode = kCode;
        if (lab)
            options.cataloguePath = lab->value(QStringLiteral("LAB_DIR")) + QStringLiteral("/servers.json");
        if (!backend.start(options))
            return false;
        config = AppConfig::fromJson(mergeJson(AppConfig::defaults(), backend.clientConfig()));

        auto keychain = std::make_unique<FakeSecureStore>();
        {
            RecordingAnalyticsService analytics;
            AuthService signIn(analytics, std::make_unique<HttpClient>(HttpClientOptions::fromConfig(*config)),
                               *keychain, nullptr);
            await(signIn.init());
            await(signIn.loginWithEmail(kEmail));
            await(signIn.verifyCode(kCode, kEmail));
            if (!signIn.session())
                return false;
        }

        engine = std::make_unique<Engine>();
        window = std::make_unique<QQuickWindow>();
        window->resize(390, 844);
        engine->setWindow(window.get());
        window->show();
        std::unique_ptr<VpnFacility> facility;
        if (lab) {
            facility = std::make_unique<ViciVpnFacility>(
                ViciVpnFacility::Options{lab->clientVici(), lab->caCertificate(), 0, kDpdDelaySeconds});
        } else {
            auto fake = std::make_unique<FakeVpnFacility>();
            vpn = fake.get();
            facility = std::move(fake);
        }
        auto store = std::make_unique<FakeKeyValueStore>();
        preferences = store.get();
        if (!locale.isEmpty())
            store->values.insert(QStringLiteral("locale"), locale);
        engine->platform().analytics = std::make_unique<FakeAnalyticsBackend>();
        engine->platform().secureStore = std::move(keychain);
        engine->platform().vpnFacility = std::move(facility);
        engine->platform().preferences = std::move(store);
        auto trayIcon = std::make_unique<FakeTrayIcon>();
        tray = trayIcon.get();
        engine->platform().trayIcon = std::move(trayIcon);
        await(veln::main(*engine, *config, test::testTranslator()));
        return engine->root() != nullptr;
    }

    QObject *routerView() const { return engine->root()->findChild<QObject *>(QStringLiteral("routerView")); }
    QString screen() const { return routerView()->property("currentScreen").toString(); }
    Services &services() const { return ProviderTree::of(engine->qmlEngine())->services(); }
    Router &router() const { return *services().router; }

    // The items of that name that a user can see now, in drawing order: the visual tree is walked
    // (delegates of lists and repeaters are not QObject children), hidden subtrees skipped.
    QList<QQuickItem *> visibleItems(const QString &name) const
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible() || item->opacity() <= 0)
                return;
            if (item->objectName() == name)
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    }

    // The topmost one (pages below the top one are hidden).
    QQuickItem *item(const QString &name) const
    {
        const QList<QQuickItem *> all = visibleItems(name);
        return all.isEmpty() ? nullptr : all.last();
    }

    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }

    bool click(const QString &name) const
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    // Lets a page slide (400 ms) and images load before the next click or picture.
    void settle(int ms = 600) const { QTest::qWait(ms); }

    void picture(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("VELN_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        const QImage image = window->grabWindow();
        QVERIFY2(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))), qPrintable(name));
    }
};

} // namespace

class SignedInRoad : public QObject
{
    Q_OBJECT

    std::optional<SecretLogWatch> m_secrets;
    std::optional<TunnelLab> m_lab;
    QString m_noLab;               // why the road runs on the fake facility
    bool m_tunnelPartDone = false; // the road went through the real tunnel and back

private Q_SLOTS:
    void initTestCase();
    // No token, code, password or Authorization value the backend handed out reaches the log.
    // Every function that runs the client is watched; the tunnel verdict runs none.
    void init()
    {
        if (QLatin1String(QTest::currentTestFunction()) != QLatin1String("tunnelThroughTheRealResponder"))
            m_secrets.emplace();
    }
    void cleanup()
    {
        if (m_secrets)
            SecretLogWatch::endAndVerify(m_secrets);
    }
    void road();
    void tunnelThroughTheRealResponder();
    void homeAndServersInOtherLanguages_data();
    void homeAndServersInOtherLanguages();
};

void SignedInRoad::initTestCase()
{
    m_lab = TunnelLab::fromEnvironment();
    if (m_lab)
        return;
    QVERIFY2(!qEnvironmentVariableIsSet("VELN_E2E_LAB"), "VELN_E2E_LAB names no lab built by tunnel-lab.sh");
    m_noLab = qEnvironmentVariableIsSet("VELN_E2E_SKIP") ? qEnvironmentVariable("VELN_E2E_SKIP")
                                                         : QStringLiteral("not run inside the tunnel lab (run-e2e.sh)");
    qInfo("tunnel part on the fake facility: %s", qPrintable(m_noLab));
}

void SignedInRoad::road()
{
    RunningApp app;
    // The catalogue is unreachable at first, so no server gets picked for the user.
    app.backend.setFault(kServers, DevFault{.status = 503});
    QVERIFY(app.start(QStringLiteral("en_US"), m_lab ? &*m_lab : nullptr));

    // The splash moves a signed-in user to the main screen, on the home tab.
    QTRY_COMPARE_WITH_TIMEOUT(app.screen(), QStringLiteral("MainScreen"), 10000);
    app.settle();
    QCOMPARE(app.router().location(), QStringLiteral("/main"));
    QVERIFY(app.item(QStringLiteral("homeView")));
    QVERIFY(!app.item(QStringLiteral("mainTopBar")));
    QCOMPARE(app.text(QStringLiteral("serverInfoName")),
             tableText(QStringLiteral("en"), QStringLiteral("choose_server")));
    QCOMPARE(app.text(QStringLiteral("connectionButtonLabel")),
             tableText(QStringLiteral("en"), QStringLiteral("connect")));
    QCOMPARE(app.text(QStringLiteral("connectionTimer")), QStringLiteral("00:00:00"));
    app.picture(QStringLiteral("home-en"));

    // The server list: the skeleton while the (slow) backend answers, then the rows.
    app.backend.clearFaults();
    app.backend.setFault(kServers, DevFault{.delayMs = 1500, .times = 1});
    QVERIFY(app.click(QStringLiteral("serverInfo")));
    QTRY_COMPARE(app.screen(), QStringLiteral("ServerListScreen"));
    QTRY_VERIFY(app.item(QStringLiteral("serverListSkeleton")));
    app.settle(500);
    QCOMPARE(app.visibleItems(QStringLiteral("serverSkeletonRow")).size(), 4);
    app.picture(QStringLiteral("servers-skeleton-en"));
    // The lab's catalogue holds its two servers (ids 9001 and 9002); the bundled one, Amsterdam.
    const QString pick = m_lab ? QStringLiteral("serverItem_9001") : QStringLiteral("serverItem_2");
    QTRY_VERIFY_WITH_TIMEOUT(app.item(pick), 5000);
    QVERIFY(!app.item(QStringLiteral("serverListSkeleton")));
    // No server is in use: every row shows a ping, none the check mark.
    QVERIFY(!app.item(QStringLiteral("serverItemCheck")));
    QVERIFY(app.item(QStringLiteral("availabilityIndicator")));
    // The list tells its model which rows it shows (only those are measured): from the first.
    // It shows the catalogue through the search, which hands the rows on.
    auto *results = qobject_cast<ServerSearchModel *>(
        app.item(QStringLiteral("serverListView"))->property("model").value<QObject *>());
    QVERIFY(results);
    auto *serverRows = qobject_cast<ServerListModel *>(results->sourceModel());
    QVERIFY(serverRows);
    QTRY_COMPARE(serverRows->firstVisibleRow(), 0);
    QVERIFY(serverRows->lastVisibleRow() >= 0 && serverRows->lastVisibleRow() < serverRows->rowCount());
    app.settle();
    app.picture(QStringLiteral("servers-en"));

    // Picking a server closes the list; home shows it.
    const QString chosen = app.item(pick)->property("name").toString();
    QVERIFY(app.click(pick));
    QTRY_COMPARE(app.screen(), QStringLiteral("MainScreen"));
    QTRY_COMPARE(app.text(QStringLiteral("serverInfoName")), chosen);
    // The list is gone: nothing is measured any more.
    QTRY_COMPARE(serverRows->firstVisibleRow(), -1);
    app.settle();

    // Connect: the tunnel comes up.
    QVERIFY(app.click(QStringLiteral("connectionButton")));
    if (m_lab) {
        // charon brings it up: connecting (often for a frame or two only), then connected.
        QTRY_COMPARE_WITH_TIMEOUT(app.text(QStringLiteral("connectionButtonLabel")),
                                  tableText(QStringLiteral("en"), QStringLiteral("disconnect")), kTunnelMs);
    } else {
        // The fake facility answers as charon would, one step at a time.
        QTRY_COMPARE(app.vpn->connectCalls.size(), 1);
        app.vpn->report(FacilityState::Connecting);
        QTRY_COMPARE(app.text(QStringLiteral("connectionButtonLabel")),
                     tableText(QStringLiteral("en"), QStringLiteral("connecting")));
        QVERIFY(app.item(QStringLiteral("connectionButtonRing")));
        // A tap while connecting does nothing.
        QVERIFY(app.click(QStringLiteral("connectionButton")));
        app.settle(200);
        QCOMPARE(app.vpn->connectCalls.size(), 1);
        app.vpn->report(FacilityState::Connected);
    }
    QTRY_COMPARE(app.text(QStringLiteral("connectionButtonLabel")),
                 tableText(QStringLiteral("en"), QStringLiteral("disconnect")));
    QTRY_VERIFY_WITH_TIMEOUT(app.text(QStringLiteral("connectionTimer")) != QStringLiteral("00:00:00"), 5000);
    QTRY_COMPARE(app.tray->last(QStringLiteral("show")), QStringLiteral("connected"));
    QTRY_COMPARE(app.tray->last(QStringLiteral("setToolTip")),
                 tableText(QStringLiteral("en"), QStringLiteral("tray_status_connected")));
    const QString address = m_lab ? m_lab->value(QStringLiteral("SERVER1_ADDR")) : QStringLiteral("127.0.0.1");
    QTRY_COMPARE(app.text(QStringLiteral("serverInfoAddress")), address);
    app.settle(400);
    app.picture(QStringLiteral("home-connected-en"));

    // The real tunnel: charon holds the SA to the chosen server, with a virtual IP, and a ping
    // from the client's namespace to the responder's inside address goes through it.
    bool tunnelWasUp = false;
    if (m_lab) {
        const auto before = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY2(before, "connected, but charon holds no SA");
        QCOMPARE(before->value("remote-host"), address.toUtf8());
        QVERIFY2(!before->list("local-vips").isEmpty(), "no virtual IP assigned");
        QVERIFY(m_lab->run(QStringLiteral("ping")));
        const auto after = m_lab->clientSa(ViciVpnFacility::connectionName);
        QVERIFY(after);
        QVERIFY2(TunnelLab::childBytes(*after) > TunnelLab::childBytes(*before), "no bytes through the CHILD_SA");
        tunnelWasUp = true;
    }

    // Back in the list, the server in use is marked.
    QVERIFY(app.click(QStringLiteral("serverInfo")));
    QTRY_COMPARE(app.screen(), QStringLiteral("ServerListScreen"));
    QTRY_VERIFY(app.item(QStringLiteral("serverItemCheck")));
    app.settle();
    app.picture(QStringLiteral("servers-selected-en"));
    QVERIFY(app.click(pick)); // the row in use: nothing happens
    app.settle(300);
    QCOMPARE(app.screen(), QStringLiteral("ServerListScreen"));
    QVERIFY(app.click(QStringLiteral("appBarBack")));
    QTRY_COMPARE(app.screen(), QStringLiteral("MainScreen"));
    app.settle();

    // Disconnect: the tunnel goes down, the timer stops at zero, the tray is told.
    QVERIFY(app.click(QStringLiteral("connectionButton")));
    if (!m_lab) {
        QTRY_COMPARE(app.vpn->disconnectCalls, 1);
        app.vpn->report(FacilityState::Disconnected);
    }
    QTRY_COMPARE_WITH_TIMEOUT(app.text(QStringLiteral("connectionButtonLabel")),
                              tableText(QStringLiteral("en"), QStringLiteral("connect")), kTunnelMs);
    QTRY_COMPARE(app.text(QStringLiteral("connectionTimer")), QStringLiteral("00:00:00"));
    QTRY_COMPARE(app.tray->last(QStringLiteral("show")), QStringLiteral("disconnected"));
    if (m_lab) {
        QVERIFY2(!m_lab->clientSa(ViciVpnFacility::connectionName), "disconnected, but charon still holds the SA");
        QVERIFY(!m_lab->run(QStringLiteral("ping")));
        m_tunnelPartDone = tunnelWasUp;
    }

    // The account tab, under its top bar, with the user filled in.
    QVERIFY(app.click(QStringLiteral("tabBarItem_account")));
    QTRY_VERIFY(app.item(QStringLiteral("accountView")));
    QTRY_VERIFY(app.item(QStringLiteral("mainTopBar")));
    QTRY_COMPARE(app.text(QStringLiteral("profileEmail")), kEmail);
    QVERIFY(!app.item(QStringLiteral("profileShimmer")));
    app.settle();
    app.picture(QStringLiteral("account-en"));

    // Language → Deutsch: the page closes, the interface and the tray's tooltip are German.
    QVERIFY(app.click(QStringLiteral("menuLanguage")));
    QTRY_COMPARE(app.screen(), QStringLiteral("ChooseLanguageScreen"));
    app.settle();
    app.picture(QStringLiteral("choose-language-en"));
    const int tooltipsBefore = app.tray->values(QStringLiteral("setToolTip")).size();
    QVERIFY(app.click(QStringLiteral("languageItem_de")));
    QTRY_COMPARE(app.screen(), QStringLiteral("MainScreen"));
    QCOMPARE(test::testTranslator().languageCode(), QStringLiteral("de"));
    QTRY_VERIFY(app.tray->values(QStringLiteral("setToolTip")).size() > tooltipsBefore);
    QTRY_COMPARE(app.tray->last(QStringLiteral("setToolTip")),
                 tableText(QStringLiteral("de"), QStringLiteral("tray_status_disconnected")));
    QTRY_COMPARE(app.item(QStringLiteral("tabBarItem_account"))->property("label").toString(),
                 tableText(QStringLiteral("de"), QStringLiteral("account")));
    QCOMPARE(app.item(QStringLiteral("menuLanguage"))->property("title").toString(),
             tableText(QStringLiteral("de"), QStringLiteral("language")));
    app.settle();

    // Logout asks first; confirming ends the session and lands on sign-in.
    QVERIFY(app.click(QStringLiteral("menuLogout")));
    QTRY_VERIFY(app.item(QStringLiteral("logoutConfirm")));
    app.settle(300);
    test::testTranslator().changeLanguageTo(QStringLiteral("en_US"));
    app.settle(300);
    app.picture(QStringLiteral("logout-dialog-en"));
    QVERIFY(app.click(QStringLiteral("logoutConfirm")));
    QTRY_COMPARE_WITH_TIMEOUT(app.router().location(), QStringLiteral("/login"), 5000);
    QTRY_COMPARE(app.screen(), QStringLiteral("LoginScreen"));
    QVERIFY(!app.services().auth->session());
}

// The verdict on the tunnel part of the road: passed only where the road went through the real
// responder; on the fake facility it is a skip, whatever the road did.
void SignedInRoad::tunnelThroughTheRealResponder()
{
    if (!m_lab)
        QSKIP(qPrintable(QStringLiteral("tunnel part on the fake facility: ") + m_noLab));
    QVERIFY2(m_tunnelPartDone, "the road did not get through the real tunnel (see road)");
}

void SignedInRoad::homeAndServersInOtherLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::newRow("German") << "de_DE"
                            << "de";
    QTest::newRow("Arabic, right to left") << "ar_AE"
                                           << "ar";
}

// A language chosen earlier is in effect from the first frame of the signed-in screens; the
// delete dialog is pictured here too (English run only).
void SignedInRoad::homeAndServersInOtherLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    RunningApp app;
    QVERIFY(app.start(locale));
    QTRY_COMPARE_WITH_TIMEOUT(app.screen(), QStringLiteral("MainScreen"), 10000);
    // A signed-in user without a server gets the catalogue's first one.
    QTRY_COMPARE_WITH_TIMEOUT(app.text(QStringLiteral("serverInfoName")), QStringLiteral("Frankfurt"), 5000);
    QCOMPARE(app.text(QStringLiteral("connectionButtonLabel")), tableText(code, QStringLiteral("connect")));
    app.settle(800);
    app.picture(QStringLiteral("home-") + code);
    QVERIFY(app.click(QStringLiteral("serverInfo")));
    QTRY_COMPARE(app.screen(), QStringLiteral("ServerListScreen"));
    QTRY_VERIFY(app.item(QStringLiteral("serverItemCheck")));
    app.settle(800);
    app.picture(QStringLiteral("servers-") + code);
    if (code == QStringLiteral("de")) {
        test::testTranslator().changeLanguageTo(QStringLiteral("en_US"));
        QVERIFY(app.click(QStringLiteral("appBarBack")));
        QTRY_COMPARE(app.screen(), QStringLiteral("MainScreen"));
        app.settle();
        QVERIFY(app.click(QStringLiteral("tabBarItem_account")));
        QTRY_VERIFY(app.item(QStringLiteral("menuDeleteAccount")));
        app.settle();
        QVERIFY(app.click(QStringLiteral("menuDeleteAccount")));
        QTRY_VERIFY(app.item(QStringLiteral("deleteAccountConfirm")));
        app.settle(400);
        app.picture(QStringLiteral("delete-account-dialog-en"));
        // Tapping outside answers nothing: the user stays signed in.
        QTest::mouseClick(app.window.get(), Qt::LeftButton, {}, QPoint(195, 20));
        QTRY_VERIFY(!app.item(QStringLiteral("deleteAccountConfirm")));
        QVERIFY(app.services().auth->session().has_value());
        QCOMPARE(app.router().location(), QStringLiteral("/main"));
    }
}

QTEST_MAIN(SignedInRoad)
#include "tst_signed_in_road.moc"
