#include "providers/onboarding_provider.h"

#include "providers/provider_tree.h"
#include "providers/user_provider.h"
#include "router/router.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/push_notifications/push_notifications_service.h"
#include "utils/errors.h"

#include <QJSEngine>
#include <QPointer>

namespace veln {

OnboardingProvider::OnboardingProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences,
                                       PushNotificationsService &push, Router &router, UserProvider &userProvider,
                                       QObject *parent)
    : QObject(parent), Logger(QStringLiteral("OnboardingProvider")), m_network(std::move(network)),
      m_preferences(preferences), m_push(push), m_router(router), m_userProvider(userProvider)
{
}

OnboardingProvider::~OnboardingProvider() = default;

OnboardingProvider *OnboardingProvider::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<OnboardingProvider>(qmlEngine);
}

void OnboardingProvider::notifyListeners()
{
    m_processingNotifier.update(m_isProcessing, [this] { Q_EMIT isProcessingChanged(); });
    m_ipInfoNotifier.update(ipInfoSummary(), [this] { Q_EMIT ipInfoChanged(); });
    Q_EMIT changed();
}

IpInfoSummary OnboardingProvider::ipInfoSummary() const
{
    return m_ipInfo ? IpInfoSummary::of(*m_ipInfo) : IpInfoSummary{};
}

QCoro::Task<void> OnboardingProvider::navigateFromSplash()
{
    if (m_userProvider.isAuthorized()) {
        setOnboardingCompleted();
        m_router.go(QStringLiteral("/main"));
    } else if (!m_preferences.getIsPrivacyNoticeAccepted()) {
        m_router.go(QStringLiteral("/privacy-notice"));
    } else if (!m_preferences.getIsWarningShowed()) {
        m_router.go(QStringLiteral("/security-warning"));
    } else {
        m_router.go(QStringLiteral("/login"));
    }
    co_return;
}

void OnboardingProvider::setOnboardingCompleted()
{
    // Preference writes are deferred by the store; nothing waits for them.
    m_preferences.setPrivacyNoticeAccepted();
    m_preferences.setWarningShowed();
}

QCoro::Task<void> OnboardingProvider::requestOnboardingPermissions()
{
    auto requesting = m_push.requestPermission();
    co_await std::move(requesting);
}

QCoro::Task<void> OnboardingProvider::completePrivacyOnboarding()
{
    if (m_isProcessing) {
        log(QStringLiteral("Already processing, ignoring tap"));
        co_return;
    }
    log(QStringLiteral("Starting agreement process"));
    m_isProcessing = true;
    notifyListeners();
    QPointer<OnboardingProvider> self(this);
    try {
        log(QStringLiteral("Requesting permissions"));
        auto requesting = requestOnboardingPermissions();
        co_await std::move(requesting);
        if (!self)
            co_return;
        m_preferences.setPrivacyNoticeAccepted();
        log(QStringLiteral("Permissions requested successfully"));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        log(QStringLiteral("Error completing privacy onboarding: ") + errorText(error));
    }
    m_router.pushReplacement(QStringLiteral("/security-warning"));
    m_isProcessing = false;
    notifyListeners();
}

QCoro::Task<void> OnboardingProvider::onSecurityWarningScreenOpened()
{
    QPointer<OnboardingProvider> self(this);
    try {
        auto loading = m_network->getPublicIP();
        IpInfoModel info = co_await std::move(loading);
        if (!self)
            co_return;
        m_ipInfo = std::move(info);
        notifyListeners();
    } catch (const std::exception &error) {
        if (self)
            log(QStringLiteral("Error loading security warning IP info: ") + errorText(error));
    }
}

void OnboardingProvider::skipSecurityWarning()
{
    m_preferences.setWarningShowed();
    m_router.go(QStringLiteral("/login"));
}

QCoro::Task<void> OnboardingProvider::requestMissingPermissionsOnMain()
{
    QPointer<OnboardingProvider> self(this);
    try {
        auto requesting = m_push.requestPermission();
        co_await std::move(requesting);
        if (!self)
            co_return;
        m_preferences.setPushRequested();
    } catch (const std::exception &error) {
        if (self)
            log(QStringLiteral("Error requesting missing permissions on main open: ") + errorText(error));
    }
}

QCoro::QmlTask OnboardingProvider::startNavigateFromSplash()
{
    return navigateFromSplash();
}

QCoro::QmlTask OnboardingProvider::startCompletePrivacyOnboarding()
{
    return completePrivacyOnboarding();
}

QCoro::QmlTask OnboardingProvider::startLoadSecurityWarningIpInfo()
{
    return onSecurityWarningScreenOpened();
}

QCoro::QmlTask OnboardingProvider::startRequestMissingPermissionsOnMain()
{
    return requestMissingPermissionsOnMain();
}

} // namespace veln
