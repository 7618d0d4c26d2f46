#include "support/dev_app_world.h"

#include "i18n/translator.h"

#include "support/secret_log_watch.h"

#include "app_main.h"
#include "config/app_config.h"
#include "providers/provider_tree.h"
#include "providers/user_provider.h"
#include "router/router.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client.h"
#include "services/preferences_service.h"
#include "support/await.h"
#include "support/recording_url_opener.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/fake_tray_icon.h"
#include "support/net/recording_analytics_service.h"

#include <QQuickItem>

namespace veln::test {

DevAppWorld::DevAppWorld() = default;

DevAppWorld::~DevAppWorld()
{
    // Pages still awaited (a dialog a test left open, a pushed screen) complete while the QML
    // that awaits them exists: their continuations, run on the next turn, would otherwise call
    // into a QML engine that is gone.
    if (routerView()) {
        while (router().canPop())
            router().pop();
        QCoreApplication::sendPostedEvents();
    }
    // The interface first (it reads the providers), then the services, then the backend.
    m_engine.reset();
    m_window.reset();
    // What the scene graph handed to deleteLater() goes with the window, not with the process.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Requests in flight when their clients went resume with their cancellation on the next
    // turn of the event loop; that turn is now, while what they may still touch exists.
    QCoreApplication::sendPostedEvents();
    m_backend.reset();
}

bool DevAppWorld::start(const Options &options)
{
    m_backend = std::make_unique<dev::DevBackend>();
    SecretLogWatch::watchActive(*m_backend);
    dev::DevBackend::Options backendOptions;
    backendOptions.fixedCode = options.fixedCode;
    m_fixedCode = options.fixedCode;
    if (!m_backend->start(backendOptions)) {
        m_error = QStringLiteral("development backend: ") + m_backend->errorString();
        return false;
    }
    if (options.ipServiceFails)
        m_backend->setFault(QStringLiteral("/json"), dev::DevFault{.status = 503});
    const AppConfig config = AppConfig::fromJson(mergeJson(AppConfig::defaults(), m_backend->clientConfig()));

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(options.windowSize);
    m_window->setColor(Qt::white);
    m_translator = std::make_unique<Translator>(Translator::kTableFolder);
    m_engine = std::make_unique<Engine>();
    m_engine->setWindow(m_window.get());

    auto preferences = std::make_unique<FakeKeyValueStore>();
    m_preferences = preferences.get();
    if (!options.localeName.isEmpty())
        preferences->values.insert(QStringLiteral("locale"), options.localeName);
    auto opener = std::make_unique<RecordingUrlOpener>();
    m_urlOpener = opener.get();
    Platform &platform = m_engine->platform();
    platform.analytics = std::make_unique<FakeAnalyticsBackend>();
    auto keychain = std::make_unique<FakeSecureStore>();
    if (options.signedIn) {
        RecordingAnalyticsService analytics;
        AuthService signIn(analytics, std::make_unique<HttpClient>(HttpClientOptions::fromConfig(config)), *keychain,
                           nullptr);
        try {
            await(signIn.init());
            await(signIn.loginWithEmail(QStringLiteral("lin@example.org")));
            await(signIn.verifyCode(options.fixedCode, QStringLiteral("lin@example.org")));
        } catch (const std::exception &error) {
            m_error = QStringLiteral("sign-in: ") + QString::fromUtf8(error.what());
            return false;
        }
        m_preferences->values.insert(PreferencesService::kPrivacyNoticeAccepted, true);
        m_preferences->values.insert(PreferencesService::kWarningShowed, true);
    }
    platform.secureStore = std::move(keychain);
    auto facility = std::make_unique<FakeVpnFacility>();
    facility->followThrough = options.facilityFollowsThrough;
    if (options.blockLeftByCrash) {
        facility->block = QStringLiteral("left by an earlier run");
        m_preferences->values.insert(PreferencesService::kTunnelWanted, true);
    }
    platform.vpnFacility = std::move(facility);
    platform.preferences = std::move(preferences);
    platform.urlOpener = std::move(opener);
    platform.trayIcon = std::make_unique<FakeTrayIcon>();

    if (options.showWindow)
        m_window->show();
    try {
        await(veln::main(*m_engine, config, *m_translator));
    } catch (const std::exception &error) {
        m_error = QStringLiteral("start-up: ") + QString::fromUtf8(error.what());
        return false;
    }
    if (!routerView()) {
        m_error = QStringLiteral("no routed interface");
        return false;
    }
    return true;
}

Router &DevAppWorld::router()
{
    return *Router::of(m_engine->qmlEngine());
}

bool DevAppWorld::signIn(const QString &email)
{
    ProviderTree *tree = m_engine ? ProviderTree::of(m_engine->qmlEngine()) : nullptr;
    if (!tree || m_fixedCode.isEmpty()) {
        m_error = QStringLiteral("sign-in: no provider tree, or no fixed code");
        return false;
    }
    UserProvider &user = tree->userProvider();
    try {
        if (!await(user.loginWithEmail(email))) {
            m_error = QStringLiteral("sign-in: the code request failed");
            return false;
        }
        if (!await(user.verifyCode(m_fixedCode, email))) {
            m_error = QStringLiteral("sign-in: the code was refused");
            return false;
        }
    } catch (const std::exception &error) {
        m_error = QStringLiteral("sign-in: ") + QString::fromUtf8(error.what());
        return false;
    }
    router().go(QStringLiteral("/main"));
    return true;
}

QObject *DevAppWorld::routerView() const
{
    return m_engine && m_engine->root() ? m_engine->root()->findChild<QObject *>(QStringLiteral("routerView")) : nullptr;
}

QString DevAppWorld::currentScreen() const
{
    QObject *view = routerView();
    return view ? view->property("currentScreen").toString() : QString();
}

QQuickItem *DevAppWorld::currentScreenItem() const
{
    QObject *view = routerView();
    if (!view)
        return nullptr;
    auto *holder = qvariant_cast<QQuickItem *>(view->property("currentItem"));
    return holder ? qvariant_cast<QQuickItem *>(holder->property("screenItem")) : nullptr;
}

namespace {

QQuickItem *findInItemTree(QQuickItem *item, const QString &objectName)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = findInItemTree(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *DevAppWorld::find(const QString &objectName) const
{
    QQuickItem *screen = currentScreenItem();
    if (!screen)
        return nullptr;
    if (auto *child = screen->findChild<QQuickItem *>(objectName))
        return child;
    // A Repeater's or a list's delegates (the tab bar's items, the account menu's rows) are
    // children of the item that shows them but of no QObject: only the item tree reaches them.
    return findInItemTree(screen, objectName);
}

} // namespace veln::test
