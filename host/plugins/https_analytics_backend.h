#pragma once

#include "config/app_config.h"
#include "platform/analytics_backend.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <functional>
#include <optional>

namespace veln {

// Usage events to a GA4 Measurement Protocol collector and errors to a Sentry envelope
// endpoint, both over HTTPS. Either one unconfigured means that report stops at the log line
// the analytics service already wrote.
class HttpsAnalyticsBackend : public AnalyticsBackend
{
public:
    // `tls` is built on the first send: loading the system's CA store costs start-up time that
    // an app which may never report an error should not pay.
    HttpsAnalyticsBackend(AppConfig::Analytics options, std::function<QSslConfiguration()> tls);

    // Checks the options as the analytics application would; throws VelnError when unusable.
    QCoro::Task<void> initialise() override;
    // Throws VelnError when the name or a parameter breaks the collector's rules, or when the
    // collector does not take the event.
    QCoro::Task<void> logEvent(QString name, EventParameters parameters) override;
    QCoro::Task<void> recordError(QString errorText, QString stackTrace, QString reason, bool fatal) override;

    // The installation's pseudonymous id (GA4 client_id): random, no personal data.
    void setClientId(QString clientId) { m_clientId = std::move(clientId); }
    const QString &clientId() const { return m_clientId; }

    static QString currentStackTrace();

private:
    QCoro::Task<void> post(QNetworkRequest request, QByteArray body, QString what);

    AppConfig::Analytics m_options;
    std::function<QSslConfiguration()> m_makeTls;
    std::optional<QSslConfiguration> m_tls;
    QNetworkAccessManager m_network;
    QString m_clientId;
};

} // namespace veln
