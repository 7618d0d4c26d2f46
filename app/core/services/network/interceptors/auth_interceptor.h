#pragma once

#include "services/network/interceptor.h"

namespace veln {

class SessionHolder;

// Authorises requests that carry "requiresAuth": refreshes an expired session first, refuses
// when no usable session exists, and ends the session on a 403 to a request with "logoutOn403".
// Keeps no state; reads the session afresh at every step. Logs nothing.
class AuthInterceptor : public Interceptor
{
public:
    explicit AuthInterceptor(SessionHolder &authService);

    QCoro::Task<Decision> onRequest(HttpRequest request) override;
    QCoro::Task<void> onError(HttpError error) override;

private:
    QCoro::Task<void> handleAuthFailureOnForbidden();

    SessionHolder &m_authService;
};

} // namespace veln
