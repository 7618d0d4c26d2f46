#include "plugins/https_version_source.h"

#include "services/semantic_version.h"
#include "utils/errors.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <memory>

namespace veln {

namespace {

// The most a version document may take; anything longer is not one.
constexpr qint64 kMaxDocumentBytes = 64 * 1024;

QString requiredVersion(const QJsonObject &document, const QString &field)
{
    const QJsonValue value = document.value(field);
    if (!value.isString() || !SemanticVersion::parse(value.toString()))
        throw VelnError(QStringLiteral("Version document: \"%1\" is not a semantic version").arg(field));
    return value.toString();
}

} // namespace

HttpsVersionSource::HttpsVersionSource(QUrl documentUrl, std::function<QSslConfiguration()> tls)
    : m_url(std::move(documentUrl))
    , m_makeTls(std::move(tls))
{
}

QCoro::Task<std::optional<VersionInfo>> HttpsVersionSource::latest()
{
    if (m_url.isEmpty())
        co_return std::nullopt;
    if (!m_tls)
        m_tls = m_makeTls();
    QNetworkRequest request(m_url);
    request.setSslConfiguration(*m_tls);
    request.setTransferTimeout(int(kTimeout.count()));
    request.setRawHeader("Accept", "application/json");
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError)
        throw VelnError(QStringLiteral("Version document: %1").arg(reply->errorString()));
    if (reply->bytesAvailable() > kMaxDocumentBytes)
        throw VelnError(QStringLiteral("Version document: larger than %1 bytes").arg(kMaxDocumentBytes));
    co_return parseDocument(reply->readAll());
}

VersionInfo HttpsVersionSource::parseDocument(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw VelnError(QStringLiteral("Version document: not a JSON object"));
    const QJsonObject root = document.object();

    VersionInfo info;
    info.latestVersion = requiredVersion(root, QStringLiteral("latestVersion"));
    const QJsonValue page = root.value(QStringLiteral("pageUrl"));
    info.pageUrl = QUrl(page.toString(), QUrl::StrictMode);
    if (!page.isString() || !info.pageUrl.isValid()
        || (info.pageUrl.scheme() != QLatin1String("https") && info.pageUrl.scheme() != QLatin1String("http"))
        || info.pageUrl.host().isEmpty())
        throw VelnError(QStringLiteral("Version document: \"pageUrl\" is not a web address"));
    const QJsonValue minimum = root.value(QStringLiteral("minimumVersion"));
    if (!minimum.isUndefined() && !minimum.isNull())
        info.minimumVersion = requiredVersion(root, QStringLiteral("minimumVersion"));
    return info;
}

} // namespace veln
