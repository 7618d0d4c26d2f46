#include "set_up_di.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/google_sign_in.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/vpn_facility.h"
#include "router/router.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/autostart_entry.h"
#include "services/auth/auth_service.h"
#include "services/site_referral_service.h"
#include "services/tray_service.h"
#include "services/messenger_key.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/reconnect/desktop_notifier.h"
#include "services/reconnect/network_monitor.h"
#include "services/reconnect/sleep_monitor.h"
#include "services/snack_bar_service.h"
#include "services/vpn_service.h"
#include "utils/service_registry.h"

#include "utils/clock.h"

#include <QCoroNetworkReply>
#include <QGuiApplication>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace veln {

namespace {

// The catalogue's current record of a server: fresh credentials after the saved ones were refused.
QCoro::Task<std::optional<ServerModel>> freshServer(qint64 serverId)
{
    std::unique_ptr<NetworkService> network = ServiceRegistry::instance().create<NetworkService>();
    auto fetched = network->fetchServers();
    const QList<ServerModel> servers = co_await std::move(fetched);
    for (const ServerModel &server : servers) {
        if (server.id == serverId)
            co_return server;
    }
    co_return std::nullopt;
}

// Whether the tunnel carries traffic: while it is up every route goes through it (and with the
// kill switch nothing goes around it), so any answer of the IP-information service means yes.
QCoro::Task<bool> probeThroughTunnel()
{
    if (!AppConfig::current().ipInfoUrl.isValid() || AppConfig::current().ipInfoUrl.isEmpty())
        co_return true; // nothing to ask: no verdict against the tunnel
    QNetworkAccessManager manager;
    manager.setTransferTimeout(4000);
    QNetworkRequest request(AppConfig::current().ipInfoUrl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reply(manager.head(request));
    co_await reply.get();
    const QNetworkReply::NetworkError error = reply->error();
    co_return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

} // namespace

QStringList startupSecureStoreKeys()
{
    return QStringList{PreferencesService::kServerSecrets} + SessionStorage::keys();
}

QCoro::Task<void> setUpDI(Engine &engine)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    PluginRegistry &plugins = engine.plugins();

    // 1. path router (singleton). Its session check is wired once AuthService exists (step 6).
    registry.registerSingleton<Router>(std::make_unique<Router>(RouteTable::application()));
    // 2. HTTP client (factory): every lookup builds a new client from the shared options.
    registry.registerFactory<HttpClient>(
        [] { return std::make_unique<HttpClient>(HttpClientOptions::fromConfig(AppConfig::current())); });

    // 3-4. Preferences and analytics, opened side by side.
    auto preferences = std::make_unique<PreferencesService>(plugins.get<KeyValueStore>(), plugins.get<SecureStore>());
    auto analytics = std::make_unique<BackendAnalyticsService>(plugins.get<AnalyticsBackend>());
    {
        auto preferencesOpened = preferences->init();
        auto analyticsReady = analytics->init();
        co_await preferencesOpened;
        co_await analyticsReady;
    }

    // 5. referral service
    auto referral = std::make_unique<SiteReferralService>(AppConfig::current().siteUrl);
    // 6. AuthService on its own client (no interceptor), reading the stored session.
    auto authService = std::make_unique<AuthService>(
        *analytics, registry.create<HttpClient>(), plugins.get<SecureStore>(),
        plugins.has<GoogleSignIn>() ? &plugins.get<GoogleSignIn>() : nullptr);
    co_await authService->init();
    // The router asks once per navigation whether a session exists; it never watches it.
    registry.get<Router>().setSessionCheck([auth = authService.get()] { return auth->session().has_value(); });

    // 7. Singletons, in this order.
    registry.registerSingleton<AnalyticsService>(std::move(analytics));
    registry.registerSingleton<ReferralService>(std::move(referral));
    registry.registerSingleton<PreferencesService>(std::move(preferences));
    registry.registerSingleton<AuthService>(std::move(authService));

    // 8. VpnService (initialised later by the connection controller)
    registry.registerSingleton<VpnService>(std::make_unique<VpnService>(
        registry.get<PreferencesService>(), registry.get<AnalyticsService>(), plugins.get<VpnFacility>()));
    // 9. SnackBarService (lazy singleton), built from the messenger key on first lookup.
    registry.registerLazySingleton<SnackBarService>(
        [] { return std::make_unique<SnackBarService>(MessengerKey::instance()); });
    // 10. NetworkService (factory): each instance with its own client and AuthInterceptor.
    registry.registerFactory<NetworkService>([] {
        ServiceRegistry &registry = ServiceRegistry::instance();
        return std::make_unique<NetworkService>(registry.get<AuthService>(), registry.create<HttpClient>(),
                                                AppConfig::current().ipInfoUrl);
    });
    // 10b. The automatic reconnect, what it follows (network changes, sleep) and its desktop
    //      notifications. Without a system or session bus each follows nothing and shows nothing.
    {
        VpnFacility &facility = plugins.get<VpnFacility>();
        auto reconnect = std::make_unique<AutoReconnect>(registry.get<VpnService>(), facility, Clock::current(),
                                                         &freshServer, &probeThroughTunnel);
        auto network = std::make_unique<NetworkMonitor>(QDBusConnection::systemBus());
        auto sleep = std::make_unique<SleepMonitor>(QDBusConnection::systemBus());
        auto notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus());
        QObject::connect(network.get(), &NetworkMonitor::changed, reconnect.get(), &AutoReconnect::networkChanged);
        QObject::connect(sleep.get(), &SleepMonitor::resumed, reconnect.get(), &AutoReconnect::resumed);
        QObject::connect(reconnect.get(), &AutoReconnect::dropped, notifier.get(), &DesktopNotifier::tunnelDropped);
        QObject::connect(reconnect.get(), &AutoReconnect::restored, notifier.get(), &DesktopNotifier::tunnelRestored);
        QObject::connect(reconnect.get(), &AutoReconnect::stopped, notifier.get(), &DesktopNotifier::reconnectStopped);
        registry.registerSingleton<AutoReconnect>(std::move(reconnect));
        registry.registerSingleton<NetworkMonitor>(std::move(network));
        registry.registerSingleton<SleepMonitor>(std::move(sleep));
        registry.registerSingleton<DesktopNotifier>(std::move(notifier));
    }
    // 10c. The session's autostart entry ("Start Veln VPN when I log in"): it runs this program.
    {
        const QString id = QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("veln-vpn")
                                                                         : QGuiApplication::desktopFileName();
        registry.registerSingleton<AutostartEntry>(
            std::make_unique<AutostartEntry>(id, QCoreApplication::applicationFilePath()));
    }
    // 11. Tray status service, last: registered only once the menu bar shows the current status.
    //     A tray that does not answer "initialize" fails start-up.
    {
        auto tray = std::make_unique<TrayService>(registry.get<VpnService>(), *engine.messenger());
        co_await tray->init();
        registry.registerSingleton<TrayService>(std::move(tray));
    }
}

} // namespace veln
