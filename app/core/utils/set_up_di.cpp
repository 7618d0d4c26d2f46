#include "utils/set_up_di.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/vpn_facility.h"
#include "router/router.h"
#include "services/analytics/macos_analytics_service.h"
#include "services/macos_referral_service.h"
#include "services/messenger_key.h"
#include "services/preferences_service.h"
#include "services/push_notifications/macos_push_notifications_service.h"
#include "services/snack_bar_service.h"
#include "services/vpn_service.h"
#include "utils/service_registry.h"

#include <QCoroTask>

namespace veln {

QStringList startupSecureStoreKeys()
{
    return {PreferencesService::kServerSecrets};
}

QCoro::Task<void> setUpDI(Engine &engine)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    PluginRegistry &plugins = engine.plugins();

    // 1. path router (singleton). Its session check is wired once AuthService exists (step 6).
    registry.registerSingleton<Router>(std::make_unique<Router>(RouteTable::application()));
    // 2. HTTP client (factory)

    // 3-4. Preferences and analytics, opened side by side.
    auto preferences = std::make_unique<PreferencesService>(plugins.get<KeyValueStore>(), plugins.get<SecureStore>());
    auto analytics = std::make_unique<MacOSAnalyticsService>(plugins.get<AnalyticsBackend>());
    {
        auto preferencesOpened = preferences->init();
        auto analyticsReady = analytics->init();
        co_await preferencesOpened;
        co_await analyticsReady;
    }

    // 5. referral service
    auto referral = std::make_unique<MacOSReferralService>(AppConfig::current().siteUrl);
    // 6. AuthService, reading the stored session

    // 7. Singletons, in this order.
    registry.registerSingleton<AnalyticsService>(std::move(analytics));
    registry.registerSingleton<ReferralService>(std::move(referral));
    registry.registerSingleton<PreferencesService>(std::move(preferences));

    // 8. VpnService (initialised later by the connection controller)
    registry.registerSingleton<VpnService>(std::make_unique<VpnService>(
        registry.get<PreferencesService>(), registry.get<AnalyticsService>(), plugins.get<VpnFacility>()));
    // 9. SnackBarService (lazy singleton), built from the messenger key on first lookup.
    registry.registerLazySingleton<SnackBarService>(
        [] { return std::make_unique<SnackBarService>(MessengerKey::instance()); });
    // 10. NetworkService (factory)
    // 11. Push notifications
    {
        auto push = std::make_unique<MacOSPushNotificationsService>();
        co_await push->init();
        registry.registerSingleton<PushNotificationsService>(std::move(push));
    }
    // 12. Tray status service, last
}

} // namespace veln
