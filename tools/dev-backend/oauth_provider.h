#pragma once

#include "dev_reply.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace veln::dev {

struct GoogleAccount
{
    QString email;
    QString givenName;
    QString familyName;
};

// An OAuth 2.0 authorisation server for installed apps (RFC 6749 code grant, RFC 7636 PKCE with
// S256 only, RFC 8252 loopback redirects) standing in for Google Sign-In. It consents at once for
// one configured account, or denies when told to. Its identity tokens are HS256 JWTs signed with a
// key of this process; the backend's Google login accepts only those.
class OAuthProvider
{
public:
    OAuthProvider();

    static QString clientId();
    static QString clientSecret();
    static constexpr qint64 codeLifetimeMs = 2 * 60 * 1000;
    static constexpr qint64 idTokenLifetimeMs = 60 * 60 * 1000;

    void setIssuer(const QString &origin) { m_issuer = origin; }
    void setAccount(const GoogleAccount &account) { m_account = account; }
    void setDenied(bool denied) { m_denied = denied; }
    bool isDenied() const { return m_denied; }

    // GET /oauth/authorize: a 302 to the client's loopback redirect, or 400 when the client or the
    // redirect address cannot be trusted (then nothing is redirected anywhere).
    DevReply authorize(const QUrlQuery &query, qint64 nowMs);
    // POST /oauth/token with a form body: the authorization_code grant.
    DevReply token(const QByteArray &formBody, qint64 nowMs);
    // The account an identity token of this server stands for, if it is genuine and current.
    std::optional<GoogleAccount> verifyIdToken(const QString &idToken, qint64 nowMs) const;

private:
    struct Grant
    {
        QString redirectUri;
        QString codeChallenge;
        QString nonce;
        GoogleAccount account;
        qint64 expiresAtMs = 0;
    };

    QString issueIdToken(const Grant &grant, qint64 nowMs) const;

    QByteArray m_signingKey;
    QString m_issuer;
    GoogleAccount m_account;
    bool m_denied = false;
    QHash<QString, Grant> m_grants; // by digest of the code
};

} // namespace veln::dev
