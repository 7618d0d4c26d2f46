#include "plugins/https_analytics_backend.h"

#include "utils/errors.h"
#include "utils/ordered_json.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

#include <execinfo.h>

namespace veln {

namespace {

// The collector's limits for names and text values; breaking them is a rejected event.
constexpr int kMaxNameLength = 40;
constexpr int kMaxValueLength = 100;

void checkName(const QString &name, const QString &what)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (name.isEmpty() || name.size() > kMaxNameLength || !pattern.match(name).hasMatch())
        throw VelnError(QStringLiteral("Analytics rejected the %1 \"%2\"").arg(what, name));
}

QCborValue parameterValue(const QString &key, const QVariant &value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QCborValue(value.toLongLong());
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return QCborValue(text.left(kMaxValueLength));
    }
    throw VelnError(QStringLiteral("Analytics rejected the value of parameter \"%1\"").arg(key));
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

HttpsAnalyticsBackend::HttpsAnalyticsBackend(AppConfig::Analytics options, std::function<QSslConfiguration()> tls)
    : m_options(std::move(options))
    , m_makeTls(std::move(tls))
    , m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

QCoro::Task<void> HttpsAnalyticsBackend::initialise()
{
    if (!m_options.measurementUrl.isEmpty() && m_options.apiSecret.isEmpty())
        throw VelnError(QStringLiteral("Analytics options: measurementUrl is set without apiSecret"));
    if (!m_options.crashEnvelopeUrl.isEmpty() && m_options.crashPublicKey.isEmpty())
        throw VelnError(QStringLiteral("Analytics options: crashEnvelopeUrl is set without crashPublicKey"));
    co_return;
}

QCoro::Task<void> HttpsAnalyticsBackend::logEvent(QString name, EventParameters parameters)
{
    checkName(name, QStringLiteral("event name"));
    QCborMap params;
    for (const auto &[key, value] : parameters) {
        checkName(key, QStringLiteral("parameter name"));
        params.insert(key, parameterValue(key, value));
    }
    if (m_options.measurementUrl.isEmpty())
        co_return;

    QUrl url = m_options.measurementUrl;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("measurement_id"), m_options.measurementId);
    query.addQueryItem(QStringLiteral("api_secret"), m_options.apiSecret);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    QCborMap event;
    event.insert(QStringLiteral("name"), name);
    event.insert(QStringLiteral("params"), params);
    QCborMap body;
    body.insert(QStringLiteral("client_id"), m_clientId);
    body.insert(QStringLiteral("timestamp_micros"), QDateTime::currentMSecsSinceEpoch() * 1000);
    body.insert(QStringLiteral("events"), QCborArray{event});
    co_await post(request, json::compact(body), QStringLiteral("event ") + name);
}

QCoro::Task<void> HttpsAnalyticsBackend::recordError(QString errorText, QString stackTrace, QString reason, bool fatal)
{
    if (m_options.crashEnvelopeUrl.isEmpty())
        co_return;
    if (stackTrace.isEmpty())
        stackTrace = currentStackTrace();

    const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
    QNetworkRequest request(m_options.crashEnvelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth",
                         "Sentry sentry_version=7, sentry_client=veln-vpn/" VELN_APP_VERSION ", sentry_key="
                             + m_options.crashPublicKey.toUtf8());

    QCborMap header;
    header.insert(QStringLiteral("event_id"), eventId);
    header.insert(QStringLiteral("sent_at"), isoNow());
    QCborMap itemHeader;
    itemHeader.insert(QStringLiteral("type"), QStringLiteral("event"));
    QCborMap exception;
    exception.insert(QStringLiteral("type"), QStringLiteral("Error"));
    exception.insert(QStringLiteral("value"), errorText);
    QCborMap message;
    message.insert(QStringLiteral("formatted"), reason);
    QCborMap extra;
    extra.insert(QStringLiteral("stack_trace"), stackTrace);
    QCborMap event;
    event.insert(QStringLiteral("event_id"), eventId);
    event.insert(QStringLiteral("timestamp"), isoNow());
    event.insert(QStringLiteral("platform"), QStringLiteral("native"));
    event.insert(QStringLiteral("level"), fatal ? QStringLiteral("fatal") : QStringLiteral("error"));
    event.insert(QStringLiteral("release"), QStringLiteral("veln-vpn@" VELN_APP_VERSION));
    event.insert(QStringLiteral("message"), message);
    event.insert(QStringLiteral("exception"), QCborMap{{QStringLiteral("values"), QCborArray{exception}}});
    event.insert(QStringLiteral("extra"), extra);

    const QByteArray body = json::compact(header) + '\n' + json::compact(itemHeader) + '\n' + json::compact(event) + '\n';
    co_await post(request, body, QStringLiteral("error report"));
}

QCoro::Task<void> HttpsAnalyticsBackend::post(QNetworkRequest request, QByteArray body, QString what)
{
    if (!m_tls)
        m_tls = m_makeTls();
    request.setSslConfiguration(*m_tls);
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, body));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        // The URL carries the API secret in its query: name the report, never the URL.
        throw VelnError(QStringLiteral("Analytics did not take the %1 (HTTP %2, %3)")
                            .arg(what)
                            .arg(status)
                            .arg(reply->error() == QNetworkReply::NoError ? QStringLiteral("refused") : reply->errorString()));
    }
}

QString HttpsAnalyticsBackend::currentStackTrace()
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 1; symbols && i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace veln
