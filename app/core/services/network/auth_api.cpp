#include "services/network/auth_api.h"

#include "records/code_verification_request.h"
#include "records/email_request.h"
#include "records/token_request.h"
#include "services/network/api_response.h"
#include "services/network/http_client.h"
#include "services/network/user_exception.h"
#include "utils/ordered_json.h"

namespace veln {

namespace {

AuthResponseModel readAuthResponse(const QJsonValue &payload)
{
    return AuthResponseModel::fromJson(payloadObject(payload));
}

SessionModel readSession(const QJsonValue &payload)
{
    return SessionModel::fromJson(payloadObject(payload));
}

} // namespace

AuthApi::AuthApi(HttpClient &client) : m_client(client) { }

QCoro::Task<AuthResponseModel> AuthApi::googleLogin(QString idToken)
{
    auto sent = m_client.post(QStringLiteral("/auth/login/google"), json::compact(TokenRequest{idToken}.toJson()));
    const HttpResponse reply = co_await sent;
    co_return parseApiResponse<AuthResponseModel>(reply.data, readAuthResponse);
}

QCoro::Task<void> AuthApi::emailLogin(QString email)
{
    auto sent = m_client.post(QStringLiteral("/auth/request-code"), json::compact(EmailRequest{email}.toJson()));
    const HttpResponse reply = co_await sent;
    const ApiResponse envelope = ApiResponse::fromBody(reply.data);
    if (!envelope.success)
        throw UserException(envelope.errors);
}

QCoro::Task<AuthResponseModel> AuthApi::emailVerifyCode(QString code, QString email)
{
    auto sent =
        m_client.post(QStringLiteral("/auth/verify-code"), json::compact(CodeVerificationRequest{code, email}.toJson()));
    const HttpResponse reply = co_await sent;
    const ApiResponse envelope = ApiResponse::fromBody(reply.data);
    if (!envelope.success)
        throw UserException(envelope.errors);
    co_return parseApiResponse<AuthResponseModel>(reply.data, readAuthResponse);
}

QCoro::Task<SessionModel> AuthApi::refreshToken(QString refreshToken)
{
    const QByteArray body = json::compact(TokenRequest{refreshToken}.toJson());
    auto sent = m_client.post(QStringLiteral("/auth/login/refresh"), body);
    const HttpResponse reply = co_await sent;
    co_return parseApiResponse<SessionModel>(reply.data, readSession);
}

} // namespace veln
