#include "plugins/https_analytics_backend.h"

#include "platform/key_value_store.h"
#include "plugins/crash_report.h"
#include "plugins/measurement_protocol_rules.h"
#include "plugins/sentry_envelope.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/ordered_json.h"
#include "utils/report_scrubber.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QUuid>

namespace veln {

HttpsAnalyticsBackend::HttpsAnalyticsBackend(AppConfig::Analytics options, std::function<QSslConfiguration()> tls,
                                             KeyValueStore *preferences, QString crashReportPath)
    : m_options(std::move(options))
    , m_makeTls(std::move(tls))
    , m_preferences(preferences)
    , m_crashReportPath(std::move(crashReportPath))
{
    // The first event's engagement time counts from the start of the run.
    m_sinceLastEvent.start();
}

bool HttpsAnalyticsBackend::eventsEnabled() const
{
    return m_options.enabled && !m_options.measurementUrl.isEmpty();
}

bool HttpsAnalyticsBackend::errorReportsEnabled() const
{
    return m_options.enabled && !m_options.crashEnvelopeUrl.isEmpty();
}

QCoro::Task<void> HttpsAnalyticsBackend::initialise()
{
    if (!m_options.measurementUrl.isEmpty() && m_options.apiSecret.isEmpty())
        throw VelnError(QStringLiteral("Analytics options: measurementUrl is set without apiSecret"));
    if (!m_options.crashEnvelopeUrl.isEmpty() && m_options.crashPublicKey.isEmpty())
        throw VelnError(QStringLiteral("Analytics options: crashEnvelopeUrl is set without crashPublicKey"));
    if (!m_crashUpload && errorReportsEnabled() && !m_crashReportPath.isEmpty() && QFile::exists(m_crashReportPath))
        m_crashUpload.emplace(sendPendingCrashReport());
    co_return;
}

QString HttpsAnalyticsBackend::clientId()
{
    if (!m_clientId.isEmpty())
        return m_clientId;
    if (m_preferences) {
        if (const auto stored = m_preferences->stringValue(kClientIdKey); stored && !stored->isEmpty())
            return m_clientId = *stored;
    }
    m_clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_preferences)
        m_preferences->setValue(kClientIdKey, m_clientId);
    return m_clientId;
}

QCoro::Task<void> HttpsAnalyticsBackend::logEvent(QString name, EventParameters parameters)
{
    for (auto &parameter : parameters) {
        if (parameter.second.typeId() == QMetaType::QString)
            parameter.second = ReportScrubber::scrub(parameter.second.toString());
    }
    // The rules hold whether or not the event is sent: a bad event is a bug either way.
    const EventParameters accepted = MeasurementProtocolRules::apply(name, parameters, 2);
    if (!eventsEnabled())
        co_return;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 idle = m_sinceLastEvent.restart();
    if (m_sessionId == 0 || idle > kSessionTimeoutMs)
        m_sessionId = now / 1000;
    const qint64 engagement = std::clamp<qint64>(idle, 1, kSessionTimeoutMs);

    QCborMap params;
    for (const auto &[key, value] : accepted) {
        if (value.typeId() == QMetaType::LongLong)
            params.insert(key, value.toLongLong());
        else if (value.typeId() == QMetaType::Double)
            params.insert(key, value.toDouble());
        else
            params.insert(key, value.toString());
    }
    params.insert(MeasurementProtocolRules::kSessionId, m_sessionId);
    params.insert(MeasurementProtocolRules::kEngagementTime, engagement);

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
    body.insert(QStringLiteral("client_id"), clientId());
    body.insert(QStringLiteral("timestamp_micros"), now * 1000);
    body.insert(QStringLiteral("events"), QCborArray{event});
    auto sending = post(request, json::compact(body), QStringLiteral("event ") + name);
    co_await std::move(sending);
}

QByteArray HttpsAnalyticsBackend::envelope(const ErrorReport &report) const
{
    SentryEnvelope::Options options;
    options.dsn = SentryEnvelope::dsnFor(m_options.crashEnvelopeUrl, m_options.crashPublicKey);
    options.environment = m_options.environment;
    options.release = QStringLiteral("veln-vpn@" VELN_APP_VERSION);
    return SentryEnvelope::build(report, options, QUuid::createUuid().toString(QUuid::Id128),
                                 QDateTime::currentDateTimeUtc());
}

QCoro::Task<void> HttpsAnalyticsBackend::recordError(ErrorReport report)
{
    if (!errorReportsEnabled())
        co_return;
    // A handled error without a trace gets the current one; a crash's trace is its own or none.
    if (report.stackTrace.isEmpty() && report.handled)
        report.stackTrace = StackTrace::capture();
    if (!report.occurredAt.isValid())
        report.occurredAt = QDateTime::currentDateTimeUtc();
    QNetworkRequest request(m_options.crashEnvelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=" + SentryEnvelope::sdkName().toUtf8()
                                              + "/" VELN_APP_VERSION ", sentry_key=" + m_options.crashPublicKey.toUtf8());
    auto sending = post(request, envelope(report), QStringLiteral("error report"));
    co_await std::move(sending);
}

QCoro::Task<bool> HttpsAnalyticsBackend::sendPendingCrashReport()
{
    if (!errorReportsEnabled() || m_crashReportPath.isEmpty())
        co_return false;
    QFile file(m_crashReportPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return false;
    const std::optional<ErrorReport> report = CrashReport::parse(file.readAll());
    file.close();
    if (!report) {
        // Not a report (cut short before its first line): nothing to send, ever.
        QFile::remove(m_crashReportPath);
        co_return false;
    }
    const QString path = m_crashReportPath;
    try {
        auto recording = recordError(*report);
        co_await std::move(recording);
    } catch (const std::exception &error) {
        // Kept for the next start.
        qCWarning(lcVeln).noquote() << QStringLiteral("Crash report not sent: ") + errorText(error);
        co_return false;
    }
    QFile::remove(path);
    co_return true;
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
        // The URL carries the API secret in its query: name the report, never the URL (which
        // the reply's errorString() would quote).
        throw VelnError(QStringLiteral("Analytics did not take the %1 (HTTP %2, %3)")
                            .arg(what)
                            .arg(status)
                            .arg(reply->error() == QNetworkReply::NoError
                                     ? QStringLiteral("refused")
                                     : QString::fromLatin1(
                                         QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()))));
    }
}

} // namespace veln
