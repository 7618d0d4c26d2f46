#pragma once

#include "config/app_config.h"
#include "platform/analytics_backend.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <functional>
#include <optional>

namespace veln {

class KeyValueStore;

// Usage events to a GA4 Measurement Protocol collector and errors to a Sentry envelope
// endpoint, both over HTTPS. Either one unconfigured, or reporting switched off
// (analytics.enabled false, VELN_ANALYTICS=off, DO_NOT_TRACK=1), means that report stops at
// the log line the analytics service already wrote.
//
// What an event carries: client_id (one random id per installation, kept in the preferences
// file as "analytics_client_id"), timestamp_micros, and per event its name, its parameters
// (after the collector's rules and the scrubber), session_id and engagement_time_msec.
// A session is one run of the app, or a new one after 30 minutes without events.
class HttpsAnalyticsBackend : public AnalyticsBackend
{
public:
    static inline const QString kClientIdKey = QStringLiteral("analytics_client_id");
    static constexpr qint64 kSessionTimeoutMs = 30 * 60 * 1000;

    // `tls` is built on the first send: loading the system's CA store costs start-up time that
    // an app which may never report an error should not pay. `preferences` keeps the
    // installation's client id (opened by the time the first event is sent; none = one id per
    // run). `crashReportPath` is where CrashHandler writes; a report there is sent by
    // initialise().
    HttpsAnalyticsBackend(AppConfig::Analytics options, std::function<QSslConfiguration()> tls,
                          KeyValueStore *preferences = nullptr, QString crashReportPath = QString());

    // Checks the options as the analytics application would (throws VelnError when unusable),
    // then starts sending the report of a crash of the previous run, without waiting for it.
    QCoro::Task<void> initialise() override;
    // Throws VelnError when the name or a parameter breaks the collector's rules, or when the
    // collector does not take the event.
    QCoro::Task<void> logEvent(QString name, EventParameters parameters) override;
    QCoro::Task<void> recordError(ErrorReport report) override;

    // Sends the crash report of an earlier run, if there is one and crash reporting is on, and
    // deletes it once the collector took it. True when one was sent.
    QCoro::Task<bool> sendPendingCrashReport();

    bool eventsEnabled() const;
    bool errorReportsEnabled() const;
    // The installation's pseudonymous id (GA4 client_id): random, no personal data.
    QString clientId();
    void setClientId(QString clientId) { m_clientId = std::move(clientId); }

private:
    QCoro::Task<void> post(QNetworkRequest request, QByteArray body, QString what);
    QByteArray envelope(const ErrorReport &report) const;

    AppConfig::Analytics m_options;
    std::function<QSslConfiguration()> m_makeTls;
    KeyValueStore *m_preferences;
    QString m_crashReportPath;
    std::optional<QSslConfiguration> m_tls;
    QNetworkAccessManager m_network;
    QString m_clientId;
    qint64 m_sessionId = 0;
    QElapsedTimer m_sinceLastEvent;
    std::optional<QCoro::Task<bool>> m_crashUpload;
};

} // namespace veln
