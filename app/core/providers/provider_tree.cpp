#include "providers/provider_tree.h"

#include "config/app_config.h"
#include "i18n/translator.h"
#include "platform/platform.h"
#include "platform/share_sheet.h"
#include "providers/app_links.h"
#include "providers/onboarding_provider.h"
#include "providers/servers_provider.h"
#include "providers/tray_menu.h"
#include "providers/startup_settings.h"
#include "providers/tray_service_singleton.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "router/router.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/autostart_entry.h"
#include "services/tray_service.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/referral_service.h"
#include "services/services.h"
#include "services/snack_bar_service.h"
#include "services/vpn_service.h"
#include "utils/clock.h"

#include <QQmlEngine>

namespace veln {

namespace {
// The QML engine's link to the tree that serves its singletons.
constexpr char kTreeProperty[] = "_veln_providerTree";
} // namespace

ProviderTree::ProviderTree(Platform &platform, std::unique_ptr<Services> services, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_services(std::move(services))
    , m_clock(clock)
{
}

ProviderTree::~ProviderTree()
{
    if (m_qmlEngine && of(m_qmlEngine) == this)
        m_qmlEngine->setProperty(kTreeProperty, QVariant());
    // Readers before what they read: the tray's menu holds the connection controller, which
    // with the onboarding flow holds the user state.
    m_trayMenu.reset();
    if (m_vpn)
        m_vpn->dispose();
    m_vpn.reset();
    if (m_onboarding)
        m_onboarding->dispose();
    m_onboarding.reset();
    m_servers.reset();
    if (m_user)
        m_user->dispose();
    m_user.reset();
    m_appLinks.reset();
    m_startupSettings.reset();
    m_services.reset();
}

void ProviderTree::attachTo(QQmlEngine *engine)
{
    m_qmlEngine = engine;
    engine->setProperty(kTreeProperty, QVariant::fromValue<QObject *>(this));
    m_clock.attachTo(engine);
    if (m_services->translator)
        m_services->translator->attachTo(engine);
    if (m_services->router)
        m_services->router->attachTo(engine);
    if (m_services->messengerKey)
        m_services->messengerKey->attachTo(engine);
}

ProviderTree *ProviderTree::of(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<ProviderTree *>(engine->property(kTreeProperty).value<QObject *>());
}

void ProviderTree::build()
{
    // The connection controller is the one holder made at once; it reads (and so makes) the
    // user state. The tray's menu shows and drives it from the start.
    VpnProvider &vpn = vpnProvider();
    if (m_platform.trayIcon && !m_trayMenu) {
        UserProvider &user = userProvider();
        m_trayMenu = std::make_unique<TrayMenu>(*m_platform.trayIcon, vpn,
                                                VpnProvider::UserState{&user, [&user] { return user.isAuthorized(); }},
                                                *m_services->translator);
    }
}

UserProvider &ProviderTree::userProvider()
{
    if (!m_user) {
        UserProvider::Collaborators collaborators{
            *m_services->router,     *m_services->auth,     *m_services->preferences,    *m_services->analytics,
            *m_services->snackBar,   *m_services->referral, m_platform.shareSheet.get(), m_clock,
            *m_services->translator,
        };
        m_user = std::make_unique<UserProvider>(collaborators, m_services->newNetworkService());
        m_background.start(m_user->init()); // continues in the background, handles its own failures
    }
    return *m_user;
}

OnboardingProvider &ProviderTree::onboardingProvider()
{
    if (!m_onboarding) {
        UserProvider &user = userProvider();
        m_onboarding = std::make_unique<OnboardingProvider>(m_services->newNetworkService(), *m_services->preferences,
                                                            *m_services->router, user);
    }
    return *m_onboarding;
}

ServersProvider &ProviderTree::serversProvider()
{
    if (!m_servers) {
        m_servers = std::make_unique<ServersProvider>(m_services->newNetworkService(), *m_services->preferences,
                                                      m_services->config.serverPingTargets, m_clock);
        m_background.start(m_servers->loadFromCacheFirst()); // reading the cache involves no waiting
        wireSelection();
    }
    return *m_servers;
}

VpnProvider &ProviderTree::vpnProvider()
{
    if (!m_vpn) {
        UserProvider &user = userProvider();
        m_vpn = std::make_unique<VpnProvider>(user, *m_services->snackBar, *m_services->preferences,
                                              m_services->newNetworkService(), *m_services->vpn, m_clock,
                                              *m_services->translator);
        // A server picked in the list is looked up in the catalogue here, so the EAP credential
        // never passes through QML.
        m_vpn->setServerLookup([this](qint64 id) { return serversProvider().serverById(id); });
        wireSelection();
        m_background.start(m_vpn->init()); // logs its own failures
    }
    return *m_vpn;
}

void ProviderTree::wireSelection()
{
    if (!m_vpn || !m_servers)
        return;
    // The catalogue marks the chosen server's row.
    const auto select = [vpn = m_vpn.get(), servers = m_servers.get()] {
        const auto &chosen = vpn->server();
        servers->model()->setSelectedId(chosen ? std::optional<qint64>(chosen->id) : std::nullopt);
    };
    select();
    QObject::connect(m_vpn.get(), &VpnProvider::serverChanged, m_servers.get(), select);
}

AppLinks &ProviderTree::appLinks()
{
    if (!m_appLinks) {
        const AppConfig &config = m_services->config;
        m_appLinks = std::make_unique<AppLinks>(config.supportEmail, config.siteUrl);
    }
    return *m_appLinks;
}

StartupSettings &ProviderTree::startupSettings()
{
    if (!m_startupSettings)
        m_startupSettings = std::make_unique<StartupSettings>(*m_services->autostartEntry, *m_services->preferences);
    return *m_startupSettings;
}

TrayService &ProviderTree::trayService()
{
    return *m_services->tray;
}

template<>
UserProvider &ProviderTree::get<UserProvider>()
{
    return userProvider();
}
template<>
OnboardingProvider &ProviderTree::get<OnboardingProvider>()
{
    return onboardingProvider();
}
template<>
ServersProvider &ProviderTree::get<ServersProvider>()
{
    return serversProvider();
}
template<>
VpnProvider &ProviderTree::get<VpnProvider>()
{
    return vpnProvider();
}
template<>
AppLinks &ProviderTree::get<AppLinks>()
{
    return appLinks();
}
template<>
StartupSettings &ProviderTree::get<StartupSettings>()
{
    return startupSettings();
}
template<>
TrayService &ProviderTree::get<TrayService>()
{
    return trayService();
}

AppLinks *AppLinks::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<AppLinks>(qmlEngine);
}

TrayService *TrayServiceSingleton::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // Interfaces built without the whole start-up (tests, screenshots) may have no tray.
    ProviderTree *tree = ProviderTree::of(qmlEngine);
    if (tree && !tree->services().tray) {
        qWarning("TrayService: no tray service in this run");
        return nullptr;
    }
    return ProviderTree::qmlSingleton<TrayService>(qmlEngine);
}

} // namespace veln
