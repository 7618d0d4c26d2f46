#pragma once

#include "utils/background_tasks.h"

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <memory>
#include <vector>

class QQmlEngine;

namespace veln {

class AppLinks;
class StartupSettings;
class Clock;
class TrayMenu;
class TrayService;
class OnboardingProvider;
struct Platform;
class ServersProvider;
struct Services;
class UserProvider;
class VpnProvider;

// The root of the interface's state: owns the four providers, builds VpnProvider (and with it
// UserProvider) when first built, the other two on their first read, and disposes every one it
// built when torn down. It is also where QML's C++ singletons come from: attached to a QML
// engine, it answers each singleton's create() with its own instance (C++-owned).
//
// The tree owns the run's services and tears its providers down before them.
class ProviderTree : public QObject
{
    Q_OBJECT

public:
    // `services` as setUpDI built them (tests: the same structure on fakes); `clock` counts the
    // providers' time and that of the QML objects of the engines the tree is attached to.
    ProviderTree(Platform &platform, std::unique_ptr<Services> services, Clock &clock, QObject *parent = nullptr);
    ~ProviderTree() override;

    // From now on the QML singletons of `engine` are this tree's objects.
    void attachTo(QQmlEngine *engine);
    // The tree attached to `engine`, or null.
    static ProviderTree *of(QQmlEngine *engine);

    // The create() of every C++ QML singleton: the instance of the tree attached to the engine
    // (made on this first read), or null with a warning when no tree is attached.
    template<class T>
    static T *qmlSingleton(QQmlEngine *engine)
    {
        ProviderTree *tree = of(engine);
        if (!tree) {
            qWarning("%s: read before the provider tree was built", T::staticMetaObject.className());
            return nullptr;
        }
        T *object = &tree->get<T>();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

    // Creates the eager providers and starts their init() without waiting.
    void build();

    // The platform facilities the tree was built with (QML singletons that hand work to one).
    Platform &platform() { return m_platform; }
    // The services the tree was built with.
    Services &services() { return *m_services; }

    UserProvider &userProvider();
    OnboardingProvider &onboardingProvider();
    ServersProvider &serversProvider();
    VpnProvider &vpnProvider();
    AppLinks &appLinks();
    StartupSettings &startupSettings();
    TrayService &trayService();

    template<class T>
    T &get();

    // Whether a provider has been created yet (a read creates it).
    bool hasUserProvider() const { return bool(m_user); }
    bool hasOnboardingProvider() const { return bool(m_onboarding); }
    bool hasServersProvider() const { return bool(m_servers); }
    bool hasVpnProvider() const { return bool(m_vpn); }
    // The tray icon's menu, once build() made it (only where the platform has a tray icon).
    TrayMenu *trayMenu() const { return m_trayMenu.get(); }

private:
    void wireSelection();

    Platform &m_platform;
    // Before the providers, so that it goes after them.
    std::unique_ptr<Services> m_services;
    Clock &m_clock;
    QPointer<QQmlEngine> m_qmlEngine;
    std::unique_ptr<UserProvider> m_user;
    std::unique_ptr<OnboardingProvider> m_onboarding;
    std::unique_ptr<ServersProvider> m_servers;
    std::unique_ptr<VpnProvider> m_vpn;
    std::unique_ptr<AppLinks> m_appLinks;
    std::unique_ptr<TrayMenu> m_trayMenu;
    std::unique_ptr<StartupSettings> m_startupSettings;
    BackgroundTasks m_background;
};

template<>
UserProvider &ProviderTree::get<UserProvider>();
template<>
OnboardingProvider &ProviderTree::get<OnboardingProvider>();
template<>
ServersProvider &ProviderTree::get<ServersProvider>();
template<>
VpnProvider &ProviderTree::get<VpnProvider>();
template<>
AppLinks &ProviderTree::get<AppLinks>();
template<>
StartupSettings &ProviderTree::get<StartupSettings>();
template<>
TrayService &ProviderTree::get<TrayService>();

} // namespace veln
