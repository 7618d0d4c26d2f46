#include "oauth_provider.h"

#include "dev_secrets.h"
#include "jwt_hs256.h"
#include "user_directory.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace veln::dev {

namespace {

QString queryValue(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool isLoopbackRedirect(const QUrl &url)
{
    const QHostAddress host(url.host());
    return url.isValid() && url.scheme() == QLatin1String("http") && url.port() > 0 && !url.hasFragment()
           && (host == QHostAddress(QHostAddress::LocalHost) || host == QHostAddress(QHostAddress::LocalHostIPv6));
}

// RFC 7636 §4.1: 43 to 128 characters of the unreserved set.
bool isValidPkceText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    return pattern.match(text).hasMatch();
}

QUrl withParameters(QUrl url, const QList<QPair<QString, QString>> &parameters)
{
    QString query = url.query(QUrl::FullyEncoded);
    for (const auto &[key, value] : parameters) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

DevReply oauthError(int status, const QString &error, const QString &description)
{
    return DevReply::json(status, QJsonObject{{QStringLiteral("error"), error},
                                              {QStringLiteral("error_description"), description}});
}

DevReply refusalPage(const QString &why)
{
    return DevReply::text(400, "text/html; charset=utf-8",
                          "<!doctype html><title>Sign-in refused</title><h1>Sign-in refused</h1><p>"
                              + why.toHtmlEscaped().toUtf8() + "</p>");
}

} // namespace

OAuthProvider::OAuthProvider()
    : m_signingKey(DevSecrets::randomBytes(32))
    , m_account{QStringLiteral("demo.google@example.com"), QStringLiteral("Demo"), QStringLiteral("Google")}
{
}

QString OAuthProvider::clientId()
{
    return QStringLiteral("veln-dev-desktop.apps.localhost");
}

QString OAuthProvider::clientSecret()
{
    // Installed-app clients carry their "secret" in the binary; it proves nothing, PKCE does.
    return QStringLiteral("veln-dev-installed-app");
}

DevReply OAuthProvider::authorize(const QUrlQuery &query, qint64 nowMs)
{
    // Until client and redirect address are known good, errors go to the person, never to the address.
    if (queryValue(query, QStringLiteral("client_id")) != clientId())
        return refusalPage(QStringLiteral("Unknown client_id."));
    const QString redirectText = queryValue(query, QStringLiteral("redirect_uri"));
    const QUrl redirect(redirectText, QUrl::StrictMode);
    if (!isLoopbackRedirect(redirect))
        return refusalPage(
            QStringLiteral("redirect_uri must be http://127.0.0.1:<port>/ (or [::1]) with an explicit port."));

    QList<QPair<QString, QString>> answer;
    const auto redirectWith = [&](const QString &key, const QString &value) {
        answer.prepend({key, value});
        if (query.hasQueryItem(QStringLiteral("state")))
            answer.append({QStringLiteral("state"), queryValue(query, QStringLiteral("state"))});
        return DevReply::redirect(withParameters(redirect, answer));
    };

    if (queryValue(query, QStringLiteral("response_type")) != QLatin1String("code"))
        return redirectWith(QStringLiteral("error"), QStringLiteral("unsupported_response_type"));
    const QString challenge = queryValue(query, QStringLiteral("code_challenge"));
    if (queryValue(query, QStringLiteral("code_challenge_method")) != QLatin1String("S256")
        || !isValidPkceText(challenge)) {
        answer.append(
            {QStringLiteral("error_description"), QStringLiteral("PKCE with code_challenge_method=S256 is required")});
        return redirectWith(QStringLiteral("error"), QStringLiteral("invalid_request"));
    }
    if (m_denied)
        return redirectWith(QStringLiteral("error"), QStringLiteral("access_denied"));

    GoogleAccount account = m_account;
    const QString hint = queryValue(query, QStringLiteral("login_hint"));
    if (UserDirectory::isPlausibleEmail(hint))
        account.email = UserDirectory::normaliseEmail(hint);

    const QString code = DevSecrets::randomToken(QStringLiteral("ac_"));
    m_grants.insert(DevSecrets::digest(code), Grant{redirectText, challenge, queryValue(query, QStringLiteral("nonce")),
                                                    account, nowMs + codeLifetimeMs});
    return redirectWith(QStringLiteral("code"), code);
}

DevReply OAuthProvider::token(const QByteArray &formBody, qint64 nowMs)
{
    // Forms encode a blank as '+', which QUrlQuery would keep literally.
    QByteArray body = formBody;
    body.replace('+', "%20");
    const QUrlQuery form(QString::fromUtf8(body));

    if (queryValue(form, QStringLiteral("client_id")) != clientId())
        return oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Unknown client"));
    if (form.hasQueryItem(QStringLiteral("client_secret"))
        && queryValue(form, QStringLiteral("client_secret")) != clientSecret())
        return oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Wrong client secret"));
    if (queryValue(form, QStringLiteral("grant_type")) != QLatin1String("authorization_code"))
        return oauthError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Only authorization_code"));

    // A code is spent by its first exchange, successful or not.
    const std::optional<Grant> grant = [&]() -> std::optional<Grant> {
        const auto it = m_grants.find(DevSecrets::digest(queryValue(form, QStringLiteral("code"))));
        if (it == m_grants.end())
            return std::nullopt;
        const Grant found = *it;
        m_grants.erase(it);
        return found;
    }();
    if (!grant || grant->expiresAtMs <= nowMs)
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Unknown, used or expired code"));
    if (queryValue(form, QStringLiteral("redirect_uri")) != grant->redirectUri)
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("redirect_uri does not match"));

    const QString verifier = queryValue(form, QStringLiteral("code_verifier"));
    const QByteArray expected = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!isValidPkceText(verifier) || !DevSecrets::equalConstantTime(expected, grant->codeChallenge.toLatin1()))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("code_verifier does not match"));

    return DevReply::json(200, QJsonObject{{QStringLiteral("access_token"),
                                            DevSecrets::randomToken(QStringLiteral("ya29.dev-"))},
                                           {QStringLiteral("expires_in"), int(idTokenLifetimeMs / 1000)},
                                           {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                           {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                                           {QStringLiteral("id_token"), issueIdToken(*grant, nowMs)}});
}

QString OAuthProvider::issueIdToken(const Grant &grant, qint64 nowMs) const
{
    QJsonObject claims{{QStringLiteral("iss"), m_issuer},
                       {QStringLiteral("aud"), clientId()},
                       {QStringLiteral("sub"), DevSecrets::digest(grant.account.email).left(21)},
                       {QStringLiteral("email"), grant.account.email},
                       {QStringLiteral("email_verified"), true},
                       {QStringLiteral("name"),
                        QStringList{grant.account.givenName, grant.account.familyName}.join(u' ').trimmed()},
                       {QStringLiteral("given_name"), grant.account.givenName},
                       {QStringLiteral("family_name"), grant.account.familyName},
                       {QStringLiteral("iat"), nowMs / 1000},
                       {QStringLiteral("exp"), (nowMs + idTokenLifetimeMs) / 1000}};
    if (!grant.nonce.isEmpty())
        claims.insert(QStringLiteral("nonce"), grant.nonce);
    return JwtHs256::sign(claims, m_signingKey);
}

std::optional<GoogleAccount> OAuthProvider::verifyIdToken(const QString &idToken, qint64 nowMs) const
{
    const auto claims = JwtHs256::verify(idToken, m_signingKey);
    if (!claims || claims->value(QStringLiteral("iss")).toString() != m_issuer
        || claims->value(QStringLiteral("aud")).toString() != clientId()
        || claims->value(QStringLiteral("exp")).toInteger() * 1000 <= nowMs
        || !claims->value(QStringLiteral("email_verified")).toBool())
        return std::nullopt;
    const QString email = claims->value(QStringLiteral("email")).toString();
    if (!UserDirectory::isPlausibleEmail(email))
        return std::nullopt;
    return GoogleAccount{email, claims->value(QStringLiteral("given_name")).toString(),
                         claims->value(QStringLiteral("family_name")).toString()};
}

} // namespace veln::dev
