#pragma once

#include "support/net/test_https_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace veln::test {

// The backend's sign-in, token and user endpoints plus the IP service and Google's OAuth
// endpoints, on one TestHttpsServer, with rotating refresh tokens (a refresh token works once)
// and per-path faults. Tokens are random-looking per process, so a test can look for them in logs.
class FakeAuthBackend
{
public:
    FakeAuthBackend();

    TestHttpsServer server;
    QString accessToken;
    QString refreshToken;
    qint64 accessTtlMs = 3600 * 1000;
    qint64 refreshTtlMs = 24 * 3600 * 1000;
    QString emailCode = QStringLiteral("482913");
    QJsonObject user{{"id", 7},
                     {"firstName", "Ada"},
                     {"lastName", "Lovelace"},
                     {"email", "ada@example.org"},
                     {"registeredBy", "APPLICATION"}};
    QJsonArray servers;
    QJsonObject ipInfo;

    // Google OAuth: what the consent page does, and the identity token it issues.
    enum class Consent { Grant, Deny, WrongState };
    Consent consent = Consent::Grant;
    QString googleClientId = QStringLiteral("veln-test-client");
    QString googleIdToken;

    // By path as served ("/backend/auth/login/refresh"): a reply instead of the endpoint, and/or a delay.
    QHash<QString, TestResponse> faults;
    QHash<QString, int> delaysMs;

    QUrl origin() const { return server.origin(); }
    int requestCount(const QString &path) const { return server.requestCount(path); }
    QList<QByteArray> authorizations(const QString &path) const;
    // A session JSON object for new tokens (top-level keys of the sign-in payload), making them current.
    QJsonObject issueSession();

private:
    void handle(const QByteArray &method, const QString &path, std::function<TestResponse(const TestRequest &)> endpoint);
    bool authorised(const TestRequest &request) const;
    TestResponse authorize(const TestRequest &request);
    TestResponse token(const TestRequest &request);

    int m_generation = 0;
    QString m_salt;
    QHash<QString, QString> m_challenges; // authorization code -> PKCE challenge
};

} // namespace veln::test
