#include "plugins/plugin_set.h"

#include "config/app_config.h"
#include "config/tls_configuration.h"
#include "engine/plugin_registry.h"
#include "plugins/desktop_url_opener.h"
#include "plugins/https_analytics_backend.h"
#include "plugins/in_window_share_sheet.h"
#include "plugins/json_file_key_value_store.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/no_haptics.h"
#include "plugins/oauth_google_sign_in.h"
#include "plugins/strong_swan_vpn_facility.h"

namespace veln {

void registerPlatformPlugins(PluginRegistry &plugins, const AppConfig &config)
{
    // 1-3. Analytics, its shared configuration and crash reporting: one backend serves all three.
    plugins.registerPlugin<AnalyticsBackend>(QStringLiteral("analytics"), std::make_unique<HttpsAnalyticsBackend>(
        config.analytics, [files = config.extraCaCertificates] { return tlsConfiguration(files); }));
    // 4. Secure store
    plugins.registerPlugin<SecureStore>(QStringLiteral("secure_store"), std::make_unique<KeychainSecureStore>(config.keychainService));
    // 5. VPN facility
    plugins.registerPlugin<VpnFacility>(
        QStringLiteral("vpn"),
        std::make_unique<StrongSwanVpnFacility>(StrongSwanVpnFacility::Options{
            config.viciSocket, config.vpnCaCertificate, config.vpnInitiateTimeoutMs, config.vpnDpdDelaySeconds}));
    // 6. Google Sign-In
    plugins.registerPlugin<GoogleSignIn>(QStringLiteral("google_sign_in"),
                                         std::make_unique<OAuthGoogleSignIn>(OAuthGoogleSignIn::Options::fromConfig(config)));
    // 7. Application version
    // 8. Share sheet: drawn inside the window, the desktop has no system one
    plugins.registerPlugin<ShareSheet>(QStringLiteral("share_sheet"), std::make_unique<InWindowShareSheet>());
    // 9. Key-value preferences store
    plugins.registerPlugin<KeyValueStore>(
        QStringLiteral("preferences"),
        std::make_unique<JsonFileKeyValueStore>(JsonFileKeyValueStore::defaultFilePath(config.dataDirectory)));
    // 10. Haptic feedback: none on the desktop
    plugins.registerPlugin<Haptics>(QStringLiteral("haptics"), std::make_unique<NoHaptics>());
    // 12. URL opener
    plugins.registerPlugin<UrlOpener>(QStringLiteral("url_opener"), std::make_unique<DesktopUrlOpener>());
}

} // namespace veln
