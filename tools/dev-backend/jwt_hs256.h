#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace veln::dev {

// Compact JSON Web Tokens signed with HMAC-SHA256 (RFC 7519 / 7515), enough for the identity
// tokens of the development OAuth server.
class JwtHs256
{
public:
    static QString sign(const QJsonObject &claims, const QByteArray &key);
    // The claims when the token is well formed, its header says HS256 and the signature matches;
    // expiry and audience are the caller's to check.
    static std::optional<QJsonObject> verify(const QString &token, const QByteArray &key);
};

} // namespace veln::dev
