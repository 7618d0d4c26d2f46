#pragma once

#include "records/ip_info_model.h"
#include "records/ip_info_summary.h"
#include "utils/change_notifier.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class NetworkService;
class PreferencesService;
class Router;
class UserProvider;

// Where a start goes after the splash, and the first-run steps (privacy notice, security warning)
// with their stored flags; also loads the IP information that the security warning shows.
class OnboardingProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current connection's IP information; isValid is false until it has arrived.
    Q_PROPERTY(veln::IpInfoSummary ipInfo READ ipInfoSummary NOTIFY ipInfoChanged)

public:
    OnboardingProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences, Router &router,
                       UserProvider &userProvider, QObject *parent = nullptr);
    ~OnboardingProvider() override;

    // The provider tree's instance (C++-owned), created on this first read.
    static OnboardingProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QCoro::Task<void> navigateFromSplash();
    QCoro::Task<void> completePrivacyOnboarding();
    // Never throws.
    QCoro::Task<void> onSecurityWarningScreenOpened();
    Q_INVOKABLE void skipSecurityWarning();
    void dispose() { }

    const std::optional<IpInfoModel> &ipInfo() const { return m_ipInfo; }

    // QML forms (the screens wait on them with .then()).
    Q_INVOKABLE QCoro::QmlTask startNavigateFromSplash();
    Q_INVOKABLE QCoro::QmlTask startCompletePrivacyOnboarding();
    Q_INVOKABLE QCoro::QmlTask startLoadSecurityWarningIpInfo();

Q_SIGNALS:
    void changed();
    void ipInfoChanged();

private:
    void notifyListeners();
    IpInfoSummary ipInfoSummary() const;
    void setOnboardingCompleted();

    std::unique_ptr<NetworkService> m_network;
    PreferencesService &m_preferences;
    Router &m_router;
    UserProvider &m_userProvider;
    std::optional<IpInfoModel> m_ipInfo;
    ChangeNotifier<IpInfoSummary> m_ipInfoNotifier;
};

} // namespace veln
