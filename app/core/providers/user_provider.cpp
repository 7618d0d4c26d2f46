#include "providers/user_provider.h"

#include "platform/share_sheet.h"
#include "providers/provider_tree.h"
#include "i18n/translator.h"
#include "router/router.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/network/network_service.h"
#include "services/network/user_exception.h"
#include "services/preferences_service.h"
#include "services/referral_service.h"
#include "services/snack_bar_service.h"
#include "services/validator_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/timer.h"

#include <QJSEngine>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcUserProvider, "UserProvider")

using namespace std::chrono_literals;

constexpr auto kRefreshCheckInterval = 60s;
constexpr qint64 kRefreshAgeSeconds = 30 * 60;

} // namespace

UserProvider::UserProvider(Collaborators collaborators, std::unique_ptr<NetworkService> network, QObject *parent)
    : QObject(parent)
    , m_c(collaborators)
    , m_network(std::move(network))
{
    // Not awaited: the handler's own failures are handled inside it.
    m_authListener = m_c.auth.listenAuthStateChanges(this, [this] { m_background.start(onAuthChanged()); });
}

UserProvider::~UserProvider()
{
    dispose();
}

UserProvider *UserProvider::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<UserProvider>(qmlEngine);
}

void UserProvider::notifyListeners()
{
    m_authorizedNotifier.update(isAuthorized(), [this] { Q_EMIT isAuthorizedChanged(); });
    m_loadingNotifier.update(m_isLoading, [this] { Q_EMIT isLoadingChanged(); });
    m_googleWaitingNotifier.update(m_isGoogleSignInWaiting, [this] { Q_EMIT isGoogleSignInWaitingChanged(); });
    m_userNotifier.update(userSummary(), [this] { Q_EMIT userChanged(); });
    Q_EMIT changed();
}

bool UserProvider::isAuthorized() const
{
    return m_c.auth.session().has_value();
}

bool UserProvider::isRefreshTimerActive() const
{
    return m_userRefreshTimer && m_userRefreshTimer->isActive();
}

UserSummary UserProvider::userSummary() const
{
    return m_user ? UserSummary::of(*m_user) : UserSummary{};
}

QCoro::Task<void> UserProvider::init()
{
    const auto &session = m_c.auth.session();
    if (!session)
        co_return;
    if (session->isFullyExpired(m_c.clock.now())) {
        // The stream event that follows clears the state through onAuthChanged.
        auto loggingOut = m_c.auth.logout();
        co_await std::move(loggingOut);
        co_return;
    }
    try {
        m_user = m_c.preferences.getUser();
    } catch (const std::exception &) {
        m_user.reset(); // an unreadable cache is as good as none
    }
    startUserRefreshTimer();
    // Not awaited: fetchUser never throws and logs its own failures.
    m_background.start(fetchUser(true));
}

QCoro::Task<void> UserProvider::fetchUser(bool force)
{
    if (!isAuthorized() || !(force || shouldFetchUserNow()))
        co_return;
    QPointer<UserProvider> self(this);
    try {
        auto fetching = m_network->fetchCurrentUser();
        const UserModel fetched = co_await std::move(fetching);
        if (!self)
            co_return;
        m_lastUserFetchAt = m_c.clock.now().toLocalTime();
        setUser(fetched);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcUserProvider).noquote() << QStringLiteral("Failed to fetch current user: ") + errorText(error);
    }
}

bool UserProvider::shouldFetchUserNow() const
{
    if (!m_lastUserFetchAt)
        return true;
    return m_lastUserFetchAt->secsTo(m_c.clock.now()) >= kRefreshAgeSeconds;
}

void UserProvider::startUserRefreshTimer()
{
    stopUserRefreshTimer();
    m_userRefreshTimer = m_c.clock.createTimer(this);
    connect(m_userRefreshTimer.get(), &Timer::timeout, this, [this] {
        if (isAuthorized())
            m_background.start(fetchUser()); // never throws; a failure is retried at the next tick
    });
    m_userRefreshTimer->start(kRefreshCheckInterval);
}

void UserProvider::stopUserRefreshTimer()
{
    m_userRefreshTimer.reset();
}

void UserProvider::setUser(const UserModel &user)
{
    m_c.preferences.setUser(user);
    m_user = user;
    notifyListeners();
}

QCoro::Task<void> UserProvider::onAuthChanged()
{
    if (!isAuthorized()) {
        forgetUser();
        co_return;
    }
    startUserRefreshTimer();
    auto fetching = fetchUser(true);
    co_await std::move(fetching);
}

void UserProvider::forgetUser()
{
    stopUserRefreshTimer();
    m_lastUserFetchAt.reset();
    m_user.reset();
    notifyListeners();
    m_c.router.refresh();
}

QCoro::Task<bool> UserProvider::googleLogin()
{
    AuthService *auth = &m_c.auth;
    const bool starts = !m_isLoading;
    if (starts)
        m_isGoogleSignInWaiting = true; // announced with isLoading below
    QPointer<UserProvider> self(this);
    auto task = loginWithSocial([auth] { return auth->googleLogin(); });
    const bool answer = co_await std::move(task);
    if (self && starts) {
        m_isGoogleSignInWaiting = false;
        notifyListeners();
    }
    co_return answer;
}

void UserProvider::cancelGoogleLogin()
{
    if (m_isGoogleSignInWaiting)
        m_c.auth.cancelGoogleLogin();
}

QCoro::Task<bool> UserProvider::loginWithSocial(std::function<QCoro::Task<std::optional<UserModel>>()> signIn)
{
    if (m_isLoading)
        co_return false;
    m_isLoading = true;
    notifyListeners();
    QPointer<UserProvider> self(this);
    bool answer = false;
    try {
        auto signingIn = signIn();
        const std::optional<UserModel> user = co_await std::move(signingIn);
        if (!self)
            co_return false;
        if (user) {
            setUser(*user);
            answer = true;
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        qCWarning(lcUserProvider).noquote() << QStringLiteral("Failed to login with social: ") + errorText(error);
        showError(m_c.translator.translate(QStringLiteral("authorization_failed")));
    }
    m_isLoading = false;
    notifyListeners();
    co_return answer;
}

QCoro::Task<bool> UserProvider::loginWithEmail(QString email)
{
    // One sign-in step at a time: a second tap (or key) while one runs would send a second
    // code request and push a second code page.
    if (m_isLoading)
        co_return false;
    if (!ValidatorService::isValidEmail(email)) {
        showError(m_c.translator.translate(QStringLiteral("incorrect_email")));
        co_return false;
    }
    AuthService *auth = &m_c.auth;
    auto task =
        runSignInStep([auth, email] { return auth->loginWithEmail(email); }, QStringLiteral("Failed to send code: "));
    co_return co_await std::move(task);
}

QCoro::Task<bool> UserProvider::verifyCode(QString code, QString email)
{
    // A second verify while one runs would fail on the used code and show a failure notice
    // although the first one signs the user in.
    if (m_isLoading)
        co_return false;
    AuthService *auth = &m_c.auth;
    // The user is stored by the forced fetch that the sign-in's session event leads to.
    auto task = runSignInStep(
        [auth, code, email]() -> QCoro::Task<void> {
            auto verifying = auth->verifyCode(code, email);
            co_await std::move(verifying);
        },
        QStringLiteral("Failed to verify code: "));
    co_return co_await std::move(task);
}

QCoro::Task<bool> UserProvider::runSignInStep(std::function<QCoro::Task<void>()> step, QString failureLog)
{
    m_isLoading = true;
    notifyListeners();
    QPointer<UserProvider> self(this);
    bool answer = false;
    try {
        auto running = step();
        co_await std::move(running);
        answer = true;
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        qCWarning(lcUserProvider).noquote() << failureLog + errorText(error);
        showSignInFailure(std::current_exception());
    }
    if (!self)
        co_return false;
    m_isLoading = false;
    notifyListeners();
    co_return answer;
}

QCoro::Task<void> UserProvider::resendVerificationCode(QString email)
{
    QPointer<UserProvider> self(this);
    try {
        auto sending = m_c.auth.loginWithEmail(email);
        co_await std::move(sending);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCWarning(lcUserProvider).noquote() << QStringLiteral("Failed to send code: ") + errorText(error);
        showSignInFailure(std::current_exception());
    }
}

void UserProvider::showSignInFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserException &userError) {
        if (!userError.errors().isEmpty()) {
            m_c.snackBar.show(userError.errors().first(), SnackBarType::Error);
            return;
        }
    } catch (...) {
    }
    showError(m_c.translator.translate(QStringLiteral("authorization_failed")));
}

void UserProvider::showError(const QString &text)
{
    m_c.snackBar.show(text, SnackBarType::Error);
}

QCoro::Task<void> UserProvider::logout()
{
    QPointer<UserProvider> self(this);
    AuthService *auth = &m_c.auth;
    try {
        auto calling = m_network->logout();
        co_await std::move(calling);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcUserProvider).noquote() << QStringLiteral("Failed to call logout API: ") + errorText(error);
    }
    // Signing out locally never depends on the backend; its stream event runs onAuthChanged.
    auto signingOut = auth->logout();
    co_await std::move(signingOut);
}

QCoro::Task<void> UserProvider::deleteAccount()
{
    QPointer<UserProvider> self(this);
    try {
        auto deleting = m_network->deleteAccount();
        co_await std::move(deleting);
        auto signingOut = m_c.auth.logout();
        co_await std::move(signingOut);
        if (self)
            qCInfo(lcUserProvider, "Account deleted successfully");
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCWarning(lcUserProvider).noquote() << QStringLiteral("Failed to delete account: ") + errorText(error);
        showError(m_c.translator.translate(QStringLiteral("failed_to_delete_account")));
    }
}

QCoro::Task<void> UserProvider::shareInviteLink()
{
    // Not awaited: an analytics outage must not hold up or fail the share.
    m_background.start([](AnalyticsService &analytics) -> QCoro::Task<void> {
        try {
            const ShareInviteLinkPressedEvent event;
            auto logging = analytics.logEvent(event);
            co_await std::move(logging);
        } catch (const std::exception &) {
        }
    }(m_c.analytics));
    QPointer<UserProvider> self(this);
    try {
        if (!m_user)
            throw std::runtime_error("User not found");
        auto generating = m_c.referral.generateInviteLink(QString::number(m_user->id));
        const QString link = co_await std::move(generating);
        if (!self)
            co_return;
        if (!m_c.shareSheet)
            throw std::runtime_error("No share sheet on this platform");
        auto sharing = m_c.shareSheet->share(QUrl(link));
        co_await std::move(sharing);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCWarning(lcUserProvider).noquote() << QStringLiteral("Failed to share invite link: ") + errorText(error);
        showError(m_c.translator.translate(QStringLiteral("failed_to_generate_invite_link")));
    }
}

void UserProvider::dispose()
{
    QObject::disconnect(m_authListener);
    stopUserRefreshTimer();
}

QCoro::QmlTask UserProvider::startGoogleLogin()
{
    return googleLogin();
}

QCoro::QmlTask UserProvider::startLoginWithEmail(const QString &email)
{
    return loginWithEmail(email);
}

QCoro::QmlTask UserProvider::startVerifyCode(const QString &code, const QString &email)
{
    return verifyCode(code, email);
}

void UserProvider::startResendVerificationCode(const QString &email)
{
    m_background.start(resendVerificationCode(email)); // failures become notices inside
}

void UserProvider::startFetchUser(bool force)
{
    m_background.start(fetchUser(force)); // never throws
}

QCoro::QmlTask UserProvider::startLogout()
{
    return logout();
}

QCoro::QmlTask UserProvider::startDeleteAccount()
{
    return deleteAccount();
}

void UserProvider::startShareInviteLink()
{
    m_background.start(shareInviteLink()); // failures become notices inside
}

} // namespace veln
