#include "services/network/interceptors/auth_interceptor.h"

#include "services/auth/failed_to_refresh_token_exception.h"
#include "services/auth/session_holder.h"

namespace veln {

AuthInterceptor::AuthInterceptor(SessionHolder &authService) : m_authService(authService) { }

QCoro::Task<Interceptor::Decision> AuthInterceptor::onRequest(HttpRequest request)
{
    if (!request.flag(QStringLiteral("requiresAuth")))
        co_return request;

    if (!m_authService.session())
        co_return HttpError(HttpErrorKind::Cancel, QStringLiteral("No active session"), request);

    const SessionModel &before = *m_authService.session();
    if (before.needsRefresh() || !before.isRefreshTokenValid()) {
        std::exception_ptr refreshFailure;
        try {
            co_await m_authService.refreshSession();
        } catch (const FailedToRefreshTokenException &) {
            refreshFailure = std::current_exception();
        }
        // Any other failure of the refresh propagates and ends the request as a failure.
        if (refreshFailure) {
            co_return HttpError(HttpErrorKind::ConnectionError, QStringLiteral("Failed to refresh token"), request,
                                std::nullopt, refreshFailure);
        }
    }

    const std::optional<SessionModel> &after = m_authService.session();
    if (!after || !after->isAccessTokenValid())
        co_return HttpError(HttpErrorKind::Cancel, QStringLiteral("Session expired or refresh failed"), request);

    request.setHeader("Authorization", QByteArray("Bearer ") + after->accessToken.toUtf8());
    co_return request;
}

QCoro::Task<void> AuthInterceptor::onError(HttpError error)
{
    const bool forbidden = error.response() && error.response()->statusCode == 403;
    if (error.request().flag(QStringLiteral("logoutOn403")) && forbidden)
        co_await handleAuthFailureOnForbidden();
}

QCoro::Task<void> AuthInterceptor::handleAuthFailureOnForbidden()
{
    if (m_authService.session())
        co_await m_authService.logout();
}

} // namespace veln
