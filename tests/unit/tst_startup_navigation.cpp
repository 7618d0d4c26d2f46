#include "app_main.h"
#include "engine/engine.h"
#include "router/router.h"
#include "services/referral_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/recording_tray_host.h"
#include "utils/service_registry.h"

#include <QQuickItem>
#include <QTest>

using namespace veln;

// Start-up as the host runs it: the router and the referral service are registered, and
// the first page drawn is the splash at "/".
class StartupNavigationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsAtTheSplash();
};

void StartupNavigationTest::startsAtTheSplash()
{
    ServiceRegistry::instance().resetForTesting();
    Engine engine;
    engine.plugins().registerPlugin<AnalyticsBackend>(QStringLiteral("analytics"), std::make_unique<test::FakeAnalyticsBackend>());
    engine.plugins().registerPlugin<SecureStore>(QStringLiteral("secure_store"), std::make_unique<test::FakeSecureStore>());
    engine.plugins().registerPlugin<KeyValueStore>(QStringLiteral("preferences"), std::make_unique<test::FakeKeyValueStore>());
    engine.plugins().registerPlugin<VpnFacility>(QStringLiteral("vpn"), std::make_unique<test::FakeVpnFacility>());
    test::RecordingTrayHost trayHost(engine.messenger()); // the host's tray end answers "initialize"
    test::await(veln::main(engine));

    ServiceRegistry &registry = ServiceRegistry::instance();
    QVERIFY(registry.isRegistered<Router>());
    QVERIFY(registry.isRegistered<ReferralService>());
    Router &router = registry.get<Router>();
    QCOMPARE(router.location(), QStringLiteral("/"));

    QVERIFY(engine.root());
    QObject *view = engine.root()->findChild<QObject *>(QStringLiteral("routerView"));
    QVERIFY(view);
    QCOMPARE(view->property("currentScreen").toString(), QStringLiteral("AnimatedSplashScreen"));

    // Without a session the main area is closed.
    router.go(QStringLiteral("/main"));
    QCOMPARE(router.location(), QStringLiteral("/login"));
    QTRY_COMPARE(view->property("currentScreen").toString(), QStringLiteral("LoginScreen"));
}

QTEST_MAIN(StartupNavigationTest)
#include "tst_startup_navigation.moc"
