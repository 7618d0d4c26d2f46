#include "support/net/fake_auth_backend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

namespace veln::test {

namespace {

QJsonObject envelope(const QJsonValue &payload)
{
    QJsonObject object{{"status", 1}};
    if (!payload.isUndefined())
        object.insert("response", payload);
    return object;
}

QJsonObject failure(const QString &message)
{
    return QJsonObject{{"status", 0}, {"errors", QJsonArray{message}}};
}

QUrl withQuery(QUrl url, const QList<QPair<QString, QString>> &items)
{
    QUrlQuery query(url);
    for (const auto &item : items)
        query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    url.setQuery(query);
    return url;
}

} // namespace

FakeAuthBackend::FakeAuthBackend() : m_salt(QString::number(QRandomGenerator::global()->generate64(), 36))
{
    const QByteArray header =
        QByteArray(R"({"alg":"none"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray claims = QJsonDocument(QJsonObject{{"email", "grace@example.org"}, {"sub", "g-" + m_salt}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    googleIdToken = QString::fromLatin1(header + '.' + claims + ".sig" + m_salt.toLatin1());

    handle("POST", "/backend/auth/login/refresh", [this](const TestRequest &request) {
        if (request.json().toObject().value("token").toString() != refreshToken || refreshToken.isEmpty())
            return TestResponse::json(failure("Invalid refresh token"), 401);
        return TestResponse::json(envelope(issueSession()));
    });
    handle("POST", "/backend/auth/request-code", [this](const TestRequest &request) {
        if (request.json().toObject().value("email").toString().startsWith("blocked"))
            return TestResponse::json(failure("This e-mail address is blocked"));
        return TestResponse::json(envelope(QJsonValue::Undefined));
    });
    handle("POST", "/backend/auth/verify-code", [this](const TestRequest &request) {
        if (request.json().toObject().value("code").toString() != emailCode)
            return TestResponse::json(failure("Wrong code"));
        QJsonObject payload = issueSession();
        payload.insert("userDto", user);
        return TestResponse::json(envelope(payload));
    });
    handle("POST", "/backend/auth/login/google", [this](const TestRequest &request) {
        if (request.json().toObject().value("token").toString() != googleIdToken)
            return TestResponse::json(failure("Invalid Google token"), 401);
        QJsonObject payload = issueSession();
        payload.insert("userDto", user);
        return TestResponse::json(envelope(payload));
    });
    handle("POST", "/backend/users/current", [this](const TestRequest &request) {
        if (!authorised(request))
            return TestResponse::json(failure("Unauthorised"), 401);
        return TestResponse::json(envelope(user));
    });
    handle("GET", "/backend/vpn-servers", [this](const TestRequest &request) {
        if (!authorised(request))
            return TestResponse::json(failure("Unauthorised"), 401);
        return TestResponse::json(envelope(servers));
    });
    for (const QString &path : {QStringLiteral("/backend/users/server/connected"),
                                QStringLiteral("/backend/users/delete"), QStringLiteral("/backend/users/logout")}) {
        handle("POST", path, [this](const TestRequest &request) {
            if (!authorised(request))
                return TestResponse::json(failure("Unauthorised"), 401);
            return TestResponse::json(envelope(QJsonValue::Undefined));
        });
    }
    handle("GET", "/json", [this](const TestRequest &) { return TestResponse::json(ipInfo); });
    handle("GET", "/oauth/authorize", [this](const TestRequest &request) { return authorize(request); });
    handle("POST", "/oauth/token", [this](const TestRequest &request) { return token(request); });
}

void FakeAuthBackend::handle(const QByteArray &method, const QString &path,
                             std::function<TestResponse(const TestRequest &)> endpoint)
{
    server.route(method, path,
                 TestHttpsServer::Handler(
                     [this, path, endpoint](const TestRequest &request, TestHttpsServer::Responder respond) {
                         auto answer = [this, path, endpoint, request, respond] {
                             respond(faults.contains(path) ? faults.value(path) : endpoint(request));
                         };
                         const int delay = delaysMs.value(path);
                         if (delay > 0)
                             QTimer::singleShot(delay, &server, answer);
                         else
                             answer();
                     }));
}

QList<QByteArray> FakeAuthBackend::authorizations(const QString &path) const
{
    QList<QByteArray> values;
    for (const TestRequest &request : server.requests()) {
        if (request.path == path)
            values << request.header("authorization");
    }
    return values;
}

QJsonObject FakeAuthBackend::issueSession()
{
    ++m_generation;
    accessToken = QStringLiteral("at-%1-%2").arg(m_salt).arg(m_generation);
    refreshToken = QStringLiteral("rt-%1-%2").arg(m_salt).arg(m_generation);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QJsonObject{{"access_token", accessToken},
                       {"expiresAt", now + accessTtlMs},
                       {"refresh_token", refreshToken},
                       {"refreshExpiresAt", now + refreshTtlMs}};
}

bool FakeAuthBackend::authorised(const TestRequest &request) const
{
    return !accessToken.isEmpty() && request.header("authorization") == "Bearer " + accessToken.toUtf8();
}

TestResponse FakeAuthBackend::authorize(const TestRequest &request)
{
    const QUrl redirect(request.query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    const QString state = request.query.queryItemValue("state", QUrl::FullyDecoded);
    if (request.query.queryItemValue("client_id") != googleClientId || !redirect.isValid()
        || request.query.queryItemValue("code_challenge_method") != QLatin1String("S256")
        || request.query.queryItemValue("response_type") != QLatin1String("code"))
        return TestResponse::json(QJsonObject{{"error", "invalid_request"}}, 400);
    if (consent == Consent::Deny)
        return TestResponse::redirect(withQuery(redirect, {{"error", "access_denied"}, {"state", state}}));
    const QString code = QStringLiteral("ac-%1-%2").arg(m_salt).arg(m_challenges.size() + 1);
    m_challenges.insert(code, request.query.queryItemValue("code_challenge", QUrl::FullyDecoded));
    const QString echoed = consent == Consent::WrongState ? state + QStringLiteral("x") : state;
    return TestResponse::redirect(withQuery(redirect, {{"code", code}, {"state", echoed}}));
}

TestResponse FakeAuthBackend::token(const TestRequest &request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString code = form.queryItemValue("code", QUrl::FullyDecoded);
    const QByteArray verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded).toLatin1();
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (form.queryItemValue("grant_type") != QLatin1String("authorization_code") || !m_challenges.contains(code)
        || m_challenges.take(code) != QString::fromLatin1(challenge)
        || form.queryItemValue("client_id") != googleClientId)
        return TestResponse::json(QJsonObject{{"error", "invalid_grant"}}, 400);
    return TestResponse::json(QJsonObject{{"access_token", "ya29-" + m_salt},
                                          {"id_token", googleIdToken},
                                          {"token_type", "Bearer"},
                                          {"expires_in", 3599}});
}

} // namespace veln::test
