#pragma once

#include "records/auth_response_model.h"
#include "records/session_model.h"

#include <QCoroTask>
#include <QString>

namespace veln {

class HttpClient;

// The sign-in and token calls. Runs on a client without the authorisation interceptor.
class AuthApi
{
public:
    explicit AuthApi(HttpClient &client);

    // POST /auth/login/google {"token": idToken} → payload as AuthResponseModel.
    QCoro::Task<AuthResponseModel> googleLogin(QString idToken);
    // POST /auth/request-code {"email": email}; a failure envelope throws UserException.
    QCoro::Task<void> emailLogin(QString email);
    // POST /auth/verify-code {"code", "email"}; a failure envelope throws UserException,
    // otherwise the payload is read as AuthResponseModel.
    QCoro::Task<AuthResponseModel> emailVerifyCode(QString code, QString email);
    // POST /auth/login/refresh with the refresh token as {"token": ...}; payload as SessionModel.
    QCoro::Task<SessionModel> refreshToken(QString refreshToken);

private:
    HttpClient &m_client;
};

} // namespace veln
