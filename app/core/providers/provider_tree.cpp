#include "providers/provider_tree.h"

#include "engine/plugin_registry.h"
#include "platform/share_sheet.h"
#include "providers/onboarding_provider.h"
#include "providers/user_provider.h"
// The catalogue and the connection controller join the tree as soon as they are part of the build.
#include "providers/servers_provider.h"
#include "providers/vpn_provider.h"
#include "router/router.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/push_notifications/push_notifications_service.h"
#include "services/referral_service.h"
#include "services/snack_bar_service.h"
#include "services/vpn_service.h"
#include "utils/clock.h"
#include "utils/service_registry.h"

#include <QtGlobal>

namespace veln {

namespace {

ProviderTree *g_tree = nullptr;

} // namespace

ProviderTree::ProviderTree(PluginRegistry &plugins, QObject *parent)
    : ProviderTree(plugins, ServiceRegistry::instance(), Clock::current(), parent)
{
}

ProviderTree::ProviderTree(PluginRegistry &plugins, ServiceRegistry &registry, Clock &clock, QObject *parent)
    : QObject(parent), m_plugins(plugins), m_registry(registry), m_clock(clock)
{
    Q_ASSERT_X(!g_tree, "ProviderTree", "only one provider tree at a time");
    g_tree = this;
    // QML reads the catalogue through its singleton; it is created on that first read.
    ServersProvider::setInstanceSource([this] { return &serversProvider(); });
}

ProviderTree::~ProviderTree()
{
    // Readers before what they read: the connection controller and the onboarding flow hold
    // the user state.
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
    if (g_tree == this) {
        g_tree = nullptr;
        ServersProvider::setInstanceSource({});
    }
}

ProviderTree &ProviderTree::instance()
{
    Q_ASSERT_X(g_tree, "ProviderTree::instance", "no provider tree has been built");
    return *g_tree;
}

bool ProviderTree::exists()
{
    return g_tree != nullptr;
}

void ProviderTree::build()
{
    // The connection controller is the one holder made at once; it reads (and so makes) the
    // user state.
    vpnProvider();
}

UserProvider &ProviderTree::userProvider()
{
    if (!m_user) {
        UserProvider::Collaborators collaborators{
            m_registry.get<Router>(),
            m_registry.get<AuthService>(),
            m_registry.get<PreferencesService>(),
            m_registry.get<AnalyticsService>(),
            m_registry.get<SnackBarService>(),
            m_registry.get<PushNotificationsService>(),
            m_registry.get<ReferralService>(),
            m_plugins.has<ShareSheet>() ? &m_plugins.get<ShareSheet>() : nullptr,
            m_clock,
        };
        m_user = std::make_unique<UserProvider>(collaborators, m_registry.create<NetworkService>());
        m_user->init(); // fire-and-forget: continues in the background, handles its own failures
    }
    return *m_user;
}

OnboardingProvider &ProviderTree::onboardingProvider()
{
    if (!m_onboarding) {
        UserProvider &user = userProvider();
        m_onboarding = std::make_unique<OnboardingProvider>(
            m_registry.create<NetworkService>(), m_registry.get<PreferencesService>(),
            m_registry.get<PushNotificationsService>(), m_registry.get<Router>(), user);
    }
    return *m_onboarding;
}

ServersProvider &ProviderTree::serversProvider()
{
    if (!m_servers) {
        m_servers = std::make_shared<ServersProvider>(m_registry.create<NetworkService>(),
                                                      m_registry.get<PreferencesService>());
        m_servers->_loadFromCacheFirst(); // fire-and-forget: continues in the background
    }
    return *m_servers;
}

VpnProvider &ProviderTree::vpnProvider()
{
    if (!m_vpn) {
        UserProvider &user = userProvider();
        m_vpn = std::make_shared<VpnProvider>(user, m_registry.get<SnackBarService>(),
                                              m_registry.get<PreferencesService>(),
                                              m_registry.create<NetworkService>(), m_registry.get<VpnService>(),
                                              nullptr /* the engine's haptics */, &m_clock);
        m_vpn->init(); // fire-and-forget: logs its own failures
    }
    return *m_vpn;
}

} // namespace veln
