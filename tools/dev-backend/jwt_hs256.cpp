#include "jwt_hs256.h"

#include "dev_secrets.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace veln::dev {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodePart(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(base64Url);
}

std::optional<QJsonObject> decodePart(const QByteArray &part)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray signature(const QByteArray &signingInput, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(signingInput, key, QCryptographicHash::Sha256).toBase64(base64Url);
}

} // namespace

QString JwtHs256::sign(const QJsonObject &claims, const QByteArray &key)
{
    const QByteArray input = encodePart(QJsonObject{{QStringLiteral("alg"), QStringLiteral("HS256")},
                                                    {QStringLiteral("typ"), QStringLiteral("JWT")}})
                             + '.' + encodePart(claims);
    return QString::fromLatin1(input + '.' + signature(input, key));
}

std::optional<QJsonObject> JwtHs256::verify(const QString &token, const QByteArray &key)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto header = decodePart(parts[0]);
    // Only the one algorithm this server signs with: "none" or another alg is refused outright.
    if (!header || header->value(QStringLiteral("alg")).toString() != QLatin1String("HS256"))
        return std::nullopt;
    if (!DevSecrets::equalConstantTime(signature(parts[0] + '.' + parts[1], key), parts[2]))
        return std::nullopt;
    return decodePart(parts[1]);
}

} // namespace veln::dev
