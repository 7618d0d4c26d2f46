#include "support/test_translator.h"
#include "config/app_config.h"
#include "app_main.h"
#include "engine/engine.h"
#include "router/router.h"
#include "services/referral_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/fake_tray_icon.h"
#include "providers/provider_tree.h"
#include "services/services.h"

#include <QQuickItem>
#include <QTest>

using namespace veln;

namespace {

// The services start-up built, once the provider tree that owns them is attached.
veln::Services *servicesOf(veln::Engine &engine)
{
    veln::ProviderTree *tree = veln::ProviderTree::of(engine.qmlEngine());
    return tree ? &tree->services() : nullptr;
}

} // namespace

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
    Engine engine;
    engine.platform().analytics = std::make_unique<test::FakeAnalyticsBackend>();
    engine.platform().secureStore = std::make_unique<test::FakeSecureStore>();
    engine.platform().preferences = std::make_unique<test::FakeKeyValueStore>();
    engine.platform().vpnFacility = std::make_unique<test::FakeVpnFacility>();
    engine.platform().trayIcon = std::make_unique<test::FakeTrayIcon>();
    test::await(veln::main(engine, AppConfig::fromJson(AppConfig::defaults()), test::testTranslator()));

    Services *services = servicesOf(engine);
    QVERIFY(services && services->router);
    QVERIFY(services->referral);
    Router &router = *services->router;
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
