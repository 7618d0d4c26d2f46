#pragma once

#include <QObject>

#include <memory>

namespace veln {

class Clock;
class OnboardingProvider;
class PluginRegistry;
class ServersProvider;
class ServiceRegistry;
class UserProvider;
class VpnProvider;

// The root of the interface's state: owns the four providers, builds VpnProvider (and with it
// UserProvider) when first built, the other two on their first read, and disposes every one it
// built when torn down. Screens reach the providers through their QML singletons, whose
// create() hands out this tree's instances.
class ProviderTree : public QObject
{
    Q_OBJECT

public:
    // Every service the providers look up must be registered already (setUpDI has run).
    explicit ProviderTree(PluginRegistry &plugins, QObject *parent = nullptr);
    ProviderTree(PluginRegistry &plugins, ServiceRegistry &registry, Clock &clock, QObject *parent = nullptr);
    ~ProviderTree() override;

    // The tree in force; a programming error before one exists.
    static ProviderTree &instance();
    static bool exists();

    // Creates the eager providers and starts their init() without waiting.
    void build();

    // The platform facilities the tree was built with (QML singletons that hand work to one).
    PluginRegistry &plugins() { return m_plugins; }

    UserProvider &userProvider();
    OnboardingProvider &onboardingProvider();
    ServersProvider &serversProvider();
    VpnProvider &vpnProvider();

    // Whether a provider has been created yet (a read creates it).
    bool hasUserProvider() const { return bool(m_user); }
    bool hasOnboardingProvider() const { return bool(m_onboarding); }
    bool hasServersProvider() const { return bool(m_servers); }
    bool hasVpnProvider() const { return bool(m_vpn); }

private:
    PluginRegistry &m_plugins;
    ServiceRegistry &m_registry;
    Clock &m_clock;
    std::unique_ptr<UserProvider> m_user;
    std::unique_ptr<OnboardingProvider> m_onboarding;
    // Shared pointers: they destroy a holder whose type this file may not see completely.
    std::shared_ptr<ServersProvider> m_servers;
    std::shared_ptr<VpnProvider> m_vpn;
};

} // namespace veln
