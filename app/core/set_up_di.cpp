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
#include "services/auth/auth_service.h"
#include "services/site_referral_service.h"
#include "services/tray_service.h"
#include "services/messenger_key.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/snack_bar_service.h"
#include "services/services.h"
#include "services/vpn_service.h"

#include <QCoroTask>

namespace veln {

QStringList startupSecureStoreKeys()
{
    return QStringList{PreferencesService::kServerSecrets} + SessionStorage::keys();
}

QCoro::Task<std::unique_ptr<Services>> setUpDI(Engine &engine)
{
    auto services = std::make_unique<Services>();
    Platform &platform = engine.platform();

    // 1. path router. Its session check is wired once AuthService exists (step 6).
    services->router = std::make_unique<Router>(RouteTable::application());
    // 2. HTTP client (factory): every call builds a new client from the shared options.
    services->newHttpClient = [] { return std::make_unique<HttpClient>(HttpClientOptions::fromConfig(AppConfig::current())); };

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
    auto referral = std::make_unique<SiteReferralService>(AppConfig::current().siteUrl);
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
        return std::make_unique<NetworkService>(*s->auth, s->newHttpClient(), AppConfig::current().ipInfoUrl);
    };
    // 11. Tray status service, last: in place once the tray shows the current status.
    services->tray = std::make_unique<TrayService>(*services->vpn, required(platform.trayIcon, "tray icon"));
    services->tray->init();
    co_return services;
}

} // namespace veln
