#include "services/auth/auth_service.h"

#include "platform/google_sign_in.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/completion.h"
#include "services/auth/failed_to_refresh_token_exception.h"
#include "services/network/http_client.h"
#include "services/network/http_error.h"
#include "utils/log_category.h"

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcAuthService, "AuthService")

} // namespace

AuthService::AuthService(AnalyticsService &analytics, std::unique_ptr<HttpClient> client, SecureStore &secureStore,
                         GoogleSignIn *googleSignIn, QObject *parent)
    : QObject(parent)
    , m_analytics(analytics)
    , m_client(std::move(client))
    , m_authApi(*m_client)
    , m_storage(secureStore)
    , m_googleSignIn(googleSignIn)
{
}

AuthService::~AuthService() = default;

QCoro::Task<void> AuthService::init()
{
    m_session = co_await m_storage.readSession();
}

QCoro::Task<std::optional<UserModel>> AuthService::googleLogin()
{
    std::exception_ptr failure;
    try {
        if (!m_googleSignIn)
            throw GoogleSignInError(GoogleSignInError::kFailed, QStringLiteral("Google Sign-In is not available"));
        co_await m_googleSignIn->initialise();
        const GoogleAccount account = co_await m_googleSignIn->authenticate();
        if (!account.idToken)
            throw VelnError(QStringLiteral("Google Id token is null"));
        auto signIn = m_authApi.googleLogin(*account.idToken);
        const AuthResponseModel reply = co_await signIn;
        auto stored = setSession(reply.session);
        co_await stored;
        co_return reply.user;
    } catch (const GoogleSignInError &error) {
        if (error.code() != GoogleSignInError::kCancelled)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt; // cancelled by the user: nothing to log
    qCWarning(lcAuthService).noquote() << QStringLiteral("Failed to sign in with Google, error: ") + errorText(failure);
    std::rethrow_exception(failure);
}

void AuthService::cancelGoogleLogin()
{
    if (m_googleSignIn)
        m_googleSignIn->cancel();
}

QCoro::Task<void> AuthService::loginWithEmail(QString email)
{
    std::exception_ptr failure;
    try {
        auto requested = m_authApi.emailLogin(email);
        co_await requested;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcAuthService).noquote() << QStringLiteral("Failed to login with email, error: ") + errorText(failure);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<UserModel> AuthService::verifyCode(QString code, QString email)
{
    std::exception_ptr failure;
    try {
        auto verified = m_authApi.emailVerifyCode(code, email);
        const AuthResponseModel reply = co_await verified;
        auto stored = setSession(reply.session);
        co_await stored;
        co_return reply.user;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcAuthService).noquote() << QStringLiteral("Failed to verify code, error: ") + errorText(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<void> AuthService::refreshSession()
{
    // One refresh at a time: a rotating refresh token can be spent once, so a second call with
    // the same token would be refused and sign the user out. Later callers share the outcome.
    if (m_refreshInFlight) {
        const std::shared_ptr<Completion> inFlight = m_refreshInFlight;
        co_await inFlight->wait();
        co_return;
    }
    if (!m_session)
        co_return;

    const auto completion = std::make_shared<Completion>();
    m_refreshInFlight = completion;
    std::exception_ptr outcome;
    try {
        if (m_session->needsRefresh())
            co_await exchangeRefreshToken();
        else
            co_await logout();
    } catch (...) {
        outcome = std::current_exception();
    }
    m_refreshInFlight.reset();
    completion->finish(outcome);
    if (outcome)
        std::rethrow_exception(outcome);
}

QCoro::Task<void> AuthService::exchangeRefreshToken()
{
    const SessionModel refreshed = *m_session;
    std::exception_ptr failure;
    bool refused = false;
    try {
        auto refreshing = m_authApi.refreshToken(refreshed.refreshToken);
        const SessionModel fresh = co_await refreshing;
        // A logout or a new sign-in while the call was out is newer than this answer.
        if (m_session != refreshed)
            co_return;
        auto stored = setSession(fresh);
        co_await stored;
        co_return;
    } catch (const HttpError &error) {
        refused = error.statusCode() == 401 || error.statusCode() == 403;
        if (!refused)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (refused) {
        qCWarning(lcAuthService, "Refresh token rejected or expired");
        co_await logout();
        co_return;
    }
    const QString text = errorText(failure);
    qCWarning(lcAuthService).noquote() << QStringLiteral("Failed to refresh session: ") + text;
    // The report carries the failure's own stack: where the refresh call failed, not this line.
    auto reported = m_analytics.logError(QStringLiteral("Failed to refresh session"), failure, stackTraceOf(failure));
    co_await reported;
    throw FailedToRefreshTokenException();
}

QCoro::Task<void> AuthService::logout()
{
    m_session.reset();
    co_await persistCurrentSession();
    notifyAuthStateChange();
}

QCoro::Task<void> AuthService::setSession(SessionModel session)
{
    m_session = std::move(session);
    co_await persistCurrentSession();
    notifyAuthStateChange();
}

void AuthService::notifyAuthStateChange()
{
    if (!m_streamClosed)
        Q_EMIT authStateChanges();
}

QCoro::Task<void> AuthService::persistCurrentSession()
{
    // Writes run one after another, and each writes the session as it is when its turn comes:
    // the last write therefore always leaves the keychain equal to memory.
    const std::shared_ptr<Completion> previous = m_lastStoreWrite;
    const auto mine = std::make_shared<Completion>();
    m_lastStoreWrite = mine;
    if (previous) {
        try {
            co_await previous->wait();
        } catch (...) {
            // That write's failure belongs to its own caller.
        }
    }
    std::exception_ptr failure;
    try {
        const std::optional<SessionModel> current = m_session;
        auto written = current ? m_storage.saveSession(*current) : m_storage.clearSession();
        co_await written;
    } catch (...) {
        failure = std::current_exception();
    }
    mine->finish(failure);
    if (m_lastStoreWrite == mine)
        m_lastStoreWrite.reset();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace veln
