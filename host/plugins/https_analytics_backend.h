#pragma once

#include "config/app_config.h"
#include "platform/analytics_backend.h"

#include <QNetworkAccessManager>

namespace veln {

// Usage events to a GA4 Measurement Protocol collector and errors to a Sentry envelope
// endpoint, both over HTTPS. Either one unconfigured means that report is only logged.
class HttpsAnalyticsBackend : public AnalyticsBackend
{
public:
    explicit HttpsAnalyticsBackend(AppConfig::Analytics options);

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> logEvent(QString name, EventParameters parameters) override;
    QCoro::Task<void> recordError(QString errorText, QString stackTrace, QString reason, bool fatal) override;

    // A stable, random id for this installation (GA4's client_id); no personal data.
    void setClientId(QString clientId) { m_clientId = std::move(clientId); }

private:
    AppConfig::Analytics m_options;
    QNetworkAccessManager m_network;
    QString m_clientId;
};

} // namespace veln
