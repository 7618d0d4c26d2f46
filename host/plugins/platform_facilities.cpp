#include "plugins/platform_facilities.h"

#include "config/app_config.h"
#include "config/tls_configuration.h"
#include "platform/platform.h"
#include "plugins/crash_handler.h"
#include "plugins/https_analytics_backend.h"
#include "plugins/build_app_version.h"
#include "plugins/desktop_url_opener.h"
#include "plugins/https_version_source.h"
#include "plugins/in_window_share_sheet.h"
#include "plugins/json_file_key_value_store.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/oauth_google_sign_in.h"
#include "plugins/vpn_facility_chooser.h"

namespace veln {

void setUpPlatform(Platform &platform, const AppConfig &config, QQmlEngine *qmlEngine)
{
    // The preferences store is made first: analytics keeps the installation's id in it.
    auto preferences =
        std::make_unique<JsonFileKeyValueStore>(JsonFileKeyValueStore::defaultFilePath(config.dataDirectory));
    // Crashes leave a report for the next start only where it would be sent.
    const QString crashReport = CrashHandler::defaultReportPath(config.dataDirectory);
    if (config.analytics.enabled && !config.analytics.crashEnvelopeUrl.isEmpty())
        CrashHandler::install(crashReport);
    // 1-3. Analytics, its shared configuration and crash reporting: one backend serves all three.
    platform.analytics = std::make_unique<HttpsAnalyticsBackend>(
        config.analytics, [files = config.extraCaCertificates] { return tlsConfiguration(files); }, preferences.get(),
        crashReport);
    // 4. Secure store
    platform.secureStore = std::make_unique<KeychainSecureStore>(config.keychainService);
    // 5. VPN facility: NetworkManager for a desktop user, charon over VICI for root (vpn.backend)
    platform.vpnFacility = VpnFacilityChooser::create(config);
    // 6. Google Sign-In
    platform.googleSignIn = std::make_unique<OAuthGoogleSignIn>(OAuthGoogleSignIn::Options::fromConfig(config));
    // 7. Application version, and the update checker's source of newer ones
    platform.appVersion = std::make_unique<BuildAppVersion>();
    platform.versionSource =
        std::make_unique<HttpsVersionSource>(config.versionSourceUrl,
                                             [files = config.extraCaCertificates] { return tlsConfiguration(files); });
    // 8. Share sheet: drawn inside the window, the desktop has no system one
    platform.shareSheet = std::make_unique<InWindowShareSheet>(qmlEngine);
    // 9. Key-value preferences store
    platform.preferences = std::move(preferences);
    // 10. URL opener
    platform.urlOpener = std::make_unique<DesktopUrlOpener>();
}

} // namespace veln
