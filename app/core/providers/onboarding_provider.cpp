#include "providers/onboarding_provider.h"

#include "providers/provider_tree.h"
#include "providers/user_provider.h"
#include "router/router.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QJSEngine>
#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcOnboardingProvider, "OnboardingProvider")

} // namespace

OnboardingProvider::OnboardingProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences,
                                       Router &router, UserProvider &userProvider, QObject *parent)
    : QObject(parent)
    , m_network(std::move(network))
    , m_preferences(preferences)
    , m_router(router)
    , m_userProvider(userProvider)
{
}

OnboardingProvider::~OnboardingProvider() = default;

OnboardingProvider *OnboardingProvider::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<OnboardingProvider>(qmlEngine);
}

void OnboardingProvider::notifyListeners()
{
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

QCoro::Task<void> OnboardingProvider::completePrivacyOnboarding()
{
    qCInfo(lcOnboardingProvider, "Starting agreement process");
    m_preferences.setPrivacyNoticeAccepted();
    m_router.pushReplacement(QStringLiteral("/security-warning"));
    co_return;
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
            qCWarning(lcOnboardingProvider).noquote()
                << QStringLiteral("Error loading security warning IP info: ") + errorText(error);
    }
}

void OnboardingProvider::skipSecurityWarning()
{
    m_preferences.setWarningShowed();
    m_router.go(QStringLiteral("/login"));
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

} // namespace veln
