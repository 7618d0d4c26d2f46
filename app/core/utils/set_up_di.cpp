#include "utils/set_up_di.h"

#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/vpn_facility.h"
#include "services/analytics/macos_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "utils/service_registry.h"

#include <QCoroTask>

namespace veln {

QCoro::Task<void> setUpDI(Engine &engine)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    PluginRegistry &plugins = engine.plugins();

    // 1. path router (singleton)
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
    // 6. AuthService, reading the stored session

    // 7. Singletons, in this order.
    registry.registerSingleton<AnalyticsService>(std::move(analytics));
    registry.registerSingleton<PreferencesService>(std::move(preferences));

    // 8. VpnService (initialised later by the connection controller)
    registry.registerSingleton<VpnService>(std::make_unique<VpnService>(
        registry.get<PreferencesService>(), registry.get<AnalyticsService>(), plugins.get<VpnFacility>()));
    // 9. SnackBarService (lazy singleton)
    // 10. NetworkService (factory)
    // 11. Push notifications
    // 12. Tray status service, last
}

} // namespace veln
