#pragma once

#include "config/app_config.h"
#include "router/router.h"
#include "services/analytics/analytics_service.h"
#include "services/autostart_entry.h"
#include "services/messenger_key.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/reconnect/desktop_notifier.h"
#include "services/reconnect/network_monitor.h"
#include "services/reconnect/sleep_monitor.h"
#include "services/referral_service.h"
#include "services/snack_bar_service.h"
#include "services/tray_service.h"
#include "services/vpn_service.h"

#include <functional>
#include <memory>

namespace veln {

class Translator;

// Every long-lived service of a run, built once by start-up (setUpDI) and handed to the
// provider tree, which owns it and gives each provider what it needs; tests build the same
// structure with fakes behind it. The members go in the reverse of this order, so each
// service outlives the ones that hold it.
struct Services
{
    // The configuration the run started with: read once by the host, never again.
    AppConfig config;
    // The texts' lookup (not owned: the host's main owns it, and it outlives the services).
    Translator *translator = nullptr;
    std::unique_ptr<Router> router;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<ReferralService> referral;
    std::unique_ptr<PreferencesService> preferences;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<VpnService> vpn;
    // The root messenger attaches to it while the interface is mounted.
    std::unique_ptr<MessengerKey> messengerKey;
    std::unique_ptr<SnackBarService> snackBar;
    // "Start Veln VPN when I log in".
    std::unique_ptr<AutostartEntry> autostartEntry;
    // The automatic reconnect and what it follows; it drives vpn, so it goes first.
    std::unique_ptr<DesktopNotifier> desktopNotifier;
    std::unique_ptr<AutoReconnect> autoReconnect;
    std::unique_ptr<NetworkMonitor> networkMonitor;
    std::unique_ptr<SleepMonitor> sleepMonitor;
    // Absent where the run has no tray (interfaces built without the whole start-up).
    std::unique_ptr<TrayService> tray;
    // Each call builds a fresh client from the shared options.
    std::function<std::unique_ptr<HttpClient>()> newHttpClient;
    // Each call builds a fresh network service with its own client and AuthInterceptor.
    std::function<std::unique_ptr<NetworkService>()> newNetworkService;
};

} // namespace veln
