#include "plugins/https_analytics_backend.h"

#include "utils/errors.h"

#include <QCoroNetworkReply>
#include <QUuid>

namespace veln {

HttpsAnalyticsBackend::HttpsAnalyticsBackend(AppConfig::Analytics options)
    : m_options(std::move(options))
    , m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

QCoro::Task<void> HttpsAnalyticsBackend::initialise()
{
    co_return;
}

QCoro::Task<void> HttpsAnalyticsBackend::logEvent(QString name, EventParameters parameters)
{
    Q_UNUSED(name);
    Q_UNUSED(parameters);
    co_return;
}

QCoro::Task<void> HttpsAnalyticsBackend::recordError(QString errorText, QString stackTrace, QString reason, bool fatal)
{
    Q_UNUSED(errorText);
    Q_UNUSED(stackTrace);
    Q_UNUSED(reason);
    Q_UNUSED(fatal);
    co_return;
}

} // namespace veln
