#pragma once

#include "records/user_model.h"
#include "records/user_summary.h"
#include "utils/background_tasks.h"
#include "utils/change_notifier.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class AnalyticsService;
class AuthService;
class Clock;
class Translator;
class NetworkService;
class PreferencesService;
class ReferralService;
class Router;
class ShareSheet;
class SnackBarService;
class Timer;

// The account as the screens see it: whether a session exists, the signed-in user, and whether a
// sign-in step is running. Follows AuthService's session changes, keeps the user record fresh
// (a 60-second check that fetches once the last success is 30 minutes old) and carries out the
// sign-in, logout, deletion and invite-link operations.
class UserProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY isAuthorizedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // A Google sign-in runs (it waits for the browser first); the busy layer offers to cancel it.
    Q_PROPERTY(bool isGoogleSignInWaiting READ isGoogleSignInWaiting NOTIFY isGoogleSignInWaitingChanged)
    // The signed-in user; isValid is false until the record is known.
    Q_PROPERTY(veln::UserSummary user READ userSummary NOTIFY userChanged)

public:
    struct Collaborators
    {
        Router &router;
        AuthService &auth;
        PreferencesService &preferences;
        AnalyticsService &analytics;
        SnackBarService &snackBar;
        ReferralService &referral;
        // Null where the platform has none; sharing then fails with a notice.
        ShareSheet *shareSheet;
        Clock &clock;
        // The notices' texts.
        const Translator &translator;
    };

    UserProvider(Collaborators collaborators, std::unique_ptr<NetworkService> network, QObject *parent = nullptr);
    ~UserProvider() override;

    // The provider tree's instance (C++-owned).
    static UserProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QCoro::Task<void> init();
    // Never throws.
    QCoro::Task<void> fetchUser(bool force = false);
    QCoro::Task<bool> googleLogin();
    QCoro::Task<bool> loginWithEmail(QString email);
    QCoro::Task<bool> verifyCode(QString code, QString email);
    QCoro::Task<void> resendVerificationCode(QString email);
    QCoro::Task<void> logout();
    QCoro::Task<void> deleteAccount();
    QCoro::Task<void> shareInviteLink();
    void dispose();

    bool isAuthorized() const;
    bool isLoading() const { return m_isLoading; }
    bool isGoogleSignInWaiting() const { return m_isGoogleSignInWaiting; }
    const std::optional<UserModel> &user() const { return m_user; }
    const std::optional<QDateTime> &lastUserFetchAt() const { return m_lastUserFetchAt; }
    bool isRefreshTimerActive() const;

    // QML forms: the three sign-in steps answer through .then(ok => ...); the rest are started
    // and left to finish on their own (they report their failures as notices themselves).
    Q_INVOKABLE QCoro::QmlTask startGoogleLogin();
    // Ends a waiting Google sign-in as a cancellation: no notice, googleLogin answers false.
    Q_INVOKABLE void cancelGoogleLogin();
    Q_INVOKABLE QCoro::QmlTask startLoginWithEmail(const QString &email);
    Q_INVOKABLE QCoro::QmlTask startVerifyCode(const QString &code, const QString &email);
    Q_INVOKABLE void startResendVerificationCode(const QString &email);
    Q_INVOKABLE void startFetchUser(bool force);
    Q_INVOKABLE QCoro::QmlTask startLogout();
    Q_INVOKABLE QCoro::QmlTask startDeleteAccount();
    Q_INVOKABLE void startShareInviteLink();

Q_SIGNALS:
    void changed();
    void isAuthorizedChanged();
    void isLoadingChanged();
    void isGoogleSignInWaitingChanged();
    void userChanged();

private:
    void notifyListeners();
    UserSummary userSummary() const;
    bool shouldFetchUserNow() const;
    void startUserRefreshTimer();
    void stopUserRefreshTimer();
    void setUser(const UserModel &user);
    QCoro::Task<void> onAuthChanged();
    void forgetUser();
    QCoro::Task<bool> loginWithSocial(std::function<QCoro::Task<std::optional<UserModel>>()> signIn);
    QCoro::Task<bool> runSignInStep(std::function<QCoro::Task<void>()> step, QString failureLog);
    void showSignInFailure(std::exception_ptr error);
    void showError(const QString &text);

    Collaborators m_c;
    std::unique_ptr<NetworkService> m_network;
    std::optional<UserModel> m_user;
    bool m_isLoading = false;
    bool m_isGoogleSignInWaiting = false;
    std::optional<QDateTime> m_lastUserFetchAt;
    std::unique_ptr<Timer> m_userRefreshTimer;
    QMetaObject::Connection m_authListener;
    ChangeNotifier<bool> m_authorizedNotifier;
    ChangeNotifier<bool> m_loadingNotifier;
    ChangeNotifier<bool> m_googleWaitingNotifier;
    ChangeNotifier<UserSummary> m_userNotifier;
    BackgroundTasks m_background;
};

} // namespace veln
