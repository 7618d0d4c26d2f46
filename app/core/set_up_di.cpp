#include "set_up_di.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/platform.h"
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
#include "services/reconnect/tunnel_liveness_probe.h"
#include "services/snack_bar_service.h"
#include "services/services.h"
#include "services/vpn_service.h"

#include "utils/clock.h"

#include <QGuiApplication>
#include <QCoroTask>

namespace veln {

namespace {

// The catalogue's current record of a server: fresh credentials after the saved ones were refused.
QCoro::Task<std::optional<ServerModel>> freshServer(std::function<std::unique_ptr<NetworkService>()> newNetworkService,
                                                    qint64 serverId)
{
    std::unique_ptr<NetworkService> network = newNetworkService();
    auto fetched = network->fetchServers();
    const QList<ServerModel> servers = co_await std::move(fetched);
    for (const ServerModel &server : servers) {
        if (server.id == serverId)
            co_return server;
    }
    co_return std::nullopt;
}

} // namespace

QStringList startupSecureStoreKeys()
{
    return QStringList{PreferencesService::kServerSecrets} + SessionStorage::keys();
}

QCoro::Task<std::unique_ptr<Services>> setUpDI(Engine &engine, AppConfig config, Translator &translator)
{
    auto services = std::make_unique<Services>();
    services->config = std::move(config);
    services->translator = &translator;
    const AppConfig &configuration = services->config;
    Platform &platform = engine.platform();

    // 1. path router. Its session check is wired once AuthService exists (step 6).
    services->router = std::make_unique<Router>(RouteTable::application());
    // 2. HTTP client (factory): every call builds a new client from the shared options.
    services->newHttpClient = [s = services.get()] {
        return std::make_unique<HttpClient>(HttpClientOptions::fromConfig(s->config));
    };

    // 3-4. Preferences and analytics, opened side by side.
    auto preferences = std::make_unique<PreferencesService>(required(platform.preferences, "preferences"),
                                                            required(platform.secureStore, "secure store"));
    auto analytics = std::make_unique<BackendAnalyticsService>(required(platform.analytics, "analytics"));
    {
        auto preferencesOpened = preferences->init();
        auto analyticsReady = analytics->init();
        co_await preferencesOpened;
        co_await analyticsReady;
    }

    // 5. referral service
    auto referral = std::make_unique<SiteReferralService>(configuration.siteUrl);
    // 6. AuthService on its own client (no interceptor), reading the stored session.
    auto authService = std::make_unique<AuthService>(*analytics, services->newHttpClient(), *platform.secureStore,
                                                     platform.googleSignIn.get());
    co_await authService->init();
    // The router asks once per navigation whether a session exists; it never watches it.
    services->router->setSessionCheck([auth = authService.get()] { return auth->session().has_value(); });

    // 7. In this order.
    services->analytics = std::move(analytics);
    services->referral = std::move(referral);
    services->preferences = std::move(preferences);
    services->auth = std::move(authService);

    // 8. VpnService (initialised later by the connection controller)
    services->vpn = std::make_unique<VpnService>(*services->preferences, *services->analytics,
                                                 required(platform.vpnFacility, "VPN facility"));
    // 9. SnackBarService, on the messenger key.
    services->messengerKey = std::make_unique<MessengerKey>();
    services->snackBar = std::make_unique<SnackBarService>(*services->messengerKey);
    // 10. NetworkService (factory): each instance with its own client and AuthInterceptor.
    services->newNetworkService = [s = services.get()] {
        return std::make_unique<NetworkService>(*s->auth, s->newHttpClient(), s->config.ipInfoUrl);
    };
    // 10b. The automatic reconnect, what it follows (network changes, sleep) and its desktop
    //      notifications. Without a system or session bus each follows nothing and shows nothing.
    {
        VpnFacility &facility = required(platform.vpnFacility, "vpn facility");
        auto reconnect = std::make_unique<AutoReconnect>(
            *services->vpn, facility, engine.clock(),
            [newNetworkService = services->newNetworkService](qint64 serverId) {
                return freshServer(newNetworkService, serverId);
            },
            // The IP-information service: reached through the tunnel whenever it is up.
            [probe = TunnelLivenessProbe::forUrl(configuration.ipInfoUrl)](std::chrono::milliseconds patience) {
                return probe.answers(patience);
            });
        auto network = std::make_unique<NetworkMonitor>(QDBusConnection::systemBus());
        auto sleep = std::make_unique<SleepMonitor>(QDBusConnection::systemBus());
        auto notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(), translator);
        QObject::connect(network.get(), &NetworkMonitor::changed, reconnect.get(), &AutoReconnect::networkChanged);
        QObject::connect(sleep.get(), &SleepMonitor::resumed, reconnect.get(), &AutoReconnect::resumed);
        QObject::connect(reconnect.get(), &AutoReconnect::dropped, notifier.get(), &DesktopNotifier::tunnelDropped);
        QObject::connect(reconnect.get(), &AutoReconnect::restored, notifier.get(), &DesktopNotifier::tunnelRestored);
        QObject::connect(reconnect.get(), &AutoReconnect::stopped, notifier.get(), &DesktopNotifier::reconnectStopped);
        services->desktopNotifier = std::move(notifier);
        services->autoReconnect = std::move(reconnect);
        services->networkMonitor = std::move(network);
        services->sleepMonitor = std::move(sleep);
    }
    // 10c. The session's autostart entry ("Start Veln VPN when I log in"): it runs this program.
    {
        const QString id = QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("veln-vpn")
                                                                        : QGuiApplication::desktopFileName();
        services->autostartEntry = std::make_unique<AutostartEntry>(id, QCoreApplication::applicationFilePath());
    }
    // 11. Tray status service, last: in place once the tray shows the current status.
    services->tray = std::make_unique<TrayService>(*services->vpn, required(platform.trayIcon, "tray icon"), translator);
    services->tray->init();
    co_return services;
}

} // namespace veln
