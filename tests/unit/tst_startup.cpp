#include "support/test_translator.h"
#include "app_main.h"
#include "config/app_config.h"
#include "engine/engine.h"
#include "theme/launch_picture.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/preferences_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/fake_tray_icon.h"
#include "providers/provider_tree.h"
#include "services/services.h"

#include <QCoroSignal>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace veln;

namespace {

// The services start-up built, once the provider tree that owns them is attached.
veln::Services *servicesOf(veln::Engine &engine)
{
    veln::ProviderTree *tree = veln::ProviderTree::of(engine.qmlEngine());
    return tree ? &tree->services() : nullptr;
}

} // namespace
using veln::test::await;

namespace {

// A keychain whose reads wait until the test opens it, to see start-up while its services are
// still on their way.
class HeldSecureStore : public QObject, public test::FakeSecureStore
{
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        Q_EMIT reading();
        if (!opened)
            co_await qCoro(this, &HeldSecureStore::open);
        auto reading = test::FakeSecureStore::read(key);
        co_return co_await std::move(reading);
    }
    bool opened = false;

Q_SIGNALS:
    void open();
    void reading();
};

void registerStartupPlugins(Engine &engine, std::unique_ptr<SecureStore> secureStore)
{
    engine.platform().analytics = std::make_unique<test::FakeAnalyticsBackend>();
    engine.platform().secureStore = std::move(secureStore);
    engine.platform().preferences = std::make_unique<test::FakeKeyValueStore>();
    engine.platform().vpnFacility = std::make_unique<test::FakeVpnFacility>();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void configurationDefaultsAreValidAndOverridesNameBadFields_data()
    {
        QTest::addColumn<QByteArray>("overrides");
        QTest::addColumn<QString>("badField");
        QTest::newRow("defaults") << QByteArray("{}") << QString();
        QTest::newRow("dev backend") << QByteArray(
            "{\"backendUrl\":\"https://127.0.0.1:8443\",\"google\":{\"clientId\":\"dev\"}}")
                                     << QString();
        QTest::newRow("plain http backend")
            << QByteArray("{\"backendUrl\":\"http://api.example\"}") << QStringLiteral("backendUrl");
        QTest::newRow("backend not text") << QByteArray("{\"backendUrl\":5}") << QStringLiteral("backendUrl");
        QTest::newRow("nested field") << QByteArray("{\"google\":{\"tokenEndpoint\":\"nope\"}}")
                                      << QStringLiteral("google.tokenEndpoint");
        QTest::newRow("timeout out of range")
            << QByteArray("{\"google\":{\"signInTimeoutSeconds\":0}}") << QStringLiteral("google.signInTimeoutSeconds");
        QTest::newRow("support e-mail") << QByteArray("{\"supportEmail\":\"nobody\"}") << QStringLiteral("supportEmail");
        QTest::newRow("ca list") << QByteArray("{\"extraCaCertificates\":\"/etc/ca.pem\"}")
                                 << QStringLiteral("extraCaCertificates");
        QTest::newRow("vpn section") << QByteArray("{\"vpn\":[]}") << QStringLiteral("vpn");
    }
    void configurationDefaultsAreValidAndOverridesNameBadFields()
    {
        QFETCH(QByteArray, overrides);
        QFETCH(QString, badField);
        const QString path = m_dir.filePath(QStringLiteral("config.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(overrides);
        file.close();
        qputenv("VELN_CONFIG", path.toUtf8());
        try {
            const AppConfig config = AppConfig::load();
            QVERIFY2(badField.isEmpty(), "a bad configuration was accepted");
            QVERIFY(config.backendOrigin.scheme() == QLatin1String("https"));
            QVERIFY(!config.keychainService.isEmpty());
        } catch (const ConfigError &error) {
            QVERIFY2(!badField.isEmpty(), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QLatin1Char('"') + badField + QLatin1Char('"')),
                     qPrintable(error.message()));
        }
        qunsetenv("VELN_CONFIG");
    }

    void missingNamedConfigurationFileStopsStartUp()
    {
        qputenv("VELN_CONFIG", m_dir.filePath(QStringLiteral("absent.json")).toUtf8());
        QVERIFY_THROWS_EXCEPTION(ConfigError, AppConfig::load());
        qunsetenv("VELN_CONFIG");
    }

    void mainBuildsTheServicesAndStartsTheInterface()
    {
        Engine engine;
        auto analytics = std::make_unique<test::FakeAnalyticsBackend>();
        engine.platform().analytics = std::move(analytics);
        engine.platform().secureStore = std::make_unique<test::FakeSecureStore>();
        engine.platform().preferences = std::make_unique<test::FakeKeyValueStore>();
        engine.platform().vpnFacility = std::make_unique<test::FakeVpnFacility>();
        engine.platform().trayIcon = std::make_unique<test::FakeTrayIcon>();
        await(veln::main(engine, AppConfig::fromJson(AppConfig::defaults()), test::testTranslator()));
        QVERIFY(servicesOf(engine) && servicesOf(engine)->preferences);
        QVERIFY(servicesOf(engine) && servicesOf(engine)->analytics);
        QVERIFY(engine.root());
        QVERIFY(engine.root()->findChild<QQuickItem *>(QStringLiteral("designFrame")));
    }

    // The frame shows the splash's artwork while the services start; the routed interface
    // replaces it once they are there.
    void frameShowsTheSplashArtworkUntilTheServicesAreUp()
    {
        Engine engine;
        auto store = std::make_unique<HeldSecureStore>();
        HeldSecureStore *held = store.get();
        registerStartupPlugins(engine, std::move(store));
        engine.platform().trayIcon = std::make_unique<test::FakeTrayIcon>();
        bool finished = false;
        auto starting = [](Engine &engine, bool &finished) -> QCoro::Task<void> {
            auto started = veln::main(engine, AppConfig::fromJson(AppConfig::defaults()), test::testTranslator());
            co_await std::move(started);
            finished = true;
        }(engine, finished);

        QTRY_VERIFY(engine.root());
        QQuickItem *root = engine.root();
        QVERIFY(root->findChild<QQuickItem *>(QStringLiteral("designFrame")));
        // The artwork as one picture, painted before the frame was built.
        auto *picture = root->findChild<QQuickItem *>(QStringLiteral("launchPicture"));
        QVERIFY(picture);
        QCOMPARE(picture->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(picture->property("sourceSize").toSize(), LaunchPicture::kDesignFrame);
        QVERIFY(!root->findChild<QObject *>(QStringLiteral("routerView")));
        QTest::qWait(50);
        QVERIFY(!finished);
        QVERIFY(!servicesOf(engine));

        held->opened = true;
        Q_EMIT held->open();
        QTRY_VERIFY(finished);
        QCOMPARE(engine.root(), root);
        QObject *view = root->findChild<QObject *>(QStringLiteral("routerView"));
        QVERIFY(view);
        QCOMPARE(view->property("currentScreen").toString(), QStringLiteral("AnimatedSplashScreen"));
        // One splash on screen: the artwork alone is gone.
        QVERIFY(!root->findChild<QObject *>(QStringLiteral("launchSplash"))->property("item").value<QObject *>());
        QCOMPARE(root->findChildren<QQuickItem *>(QStringLiteral("splashImage")).size(), 1);
        QVERIFY(!engine.qmlEngine()->imageProvider(LaunchPicture::kProviderId));
    }

    // In a window, the services start only once the frame with the splash artwork is on screen.
    void servicesStartAfterTheLaunchFrameIsPresented()
    {
        QQuickWindow window;
        window.resize(390, 844);
        Engine engine;
        engine.setWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int frames = 0;
        connect(&window, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        auto store = std::make_unique<HeldSecureStore>();
        HeldSecureStore *held = store.get();
        held->opened = true;
        int framesAtFirstRead = -1;
        connect(held, &HeldSecureStore::reading, this, [&] {
            if (framesAtFirstRead < 0)
                framesAtFirstRead = frames;
        });
        registerStartupPlugins(engine, std::move(store));
        engine.platform().trayIcon = std::make_unique<test::FakeTrayIcon>();
        await(veln::main(engine, AppConfig::fromJson(AppConfig::defaults()), test::testTranslator()));
        QVERIFY(framesAtFirstRead >= 1);
        QVERIFY(engine.root()->findChild<QObject *>(QStringLiteral("routerView")));
    }

    // A step that fails once the frame is up takes it down again: no half-started interface.
    void failureAfterTheFrameIsShownLeavesNoInterface()
    {
        Engine engine;
        registerStartupPlugins(engine, std::make_unique<test::FakeSecureStore>());
        // No tray icon: the last step cannot start.
        bool shown = false;
        connect(&engine, &Engine::rootChanged, this, [&] { shown = shown || engine.root(); });
        QVERIFY_THROWS_EXCEPTION(std::exception, await(veln::main(engine, AppConfig::fromJson(AppConfig::defaults()),
                                                                  test::testTranslator())));
        QVERIFY(shown);
        QVERIFY(!engine.root());
    }

    void failingStepStopsStartUpWithoutInterface()
    {
        Engine engine;
        auto analytics = std::make_unique<test::FakeAnalyticsBackend>();
        analytics->failInitialise = true;
        engine.platform().analytics = std::move(analytics);
        QVERIFY_THROWS_EXCEPTION(VelnError, await(veln::main(engine, AppConfig::fromJson(AppConfig::defaults()),
                                                             test::testTranslator())));
        QVERIFY(!engine.root());
        QVERIFY(!servicesOf(engine));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
