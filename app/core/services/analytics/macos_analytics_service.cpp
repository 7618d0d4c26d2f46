#include "services/analytics/macos_analytics_service.h"

#include "platform/analytics_backend.h"

#include <QCoroTask>

namespace veln {

MacOSAnalyticsService::MacOSAnalyticsService(AnalyticsBackend &backend)
    : Logger(QStringLiteral("MacOSAnalyticsService"))
    , m_backend(backend)
{
}

QCoro::Task<void> MacOSAnalyticsService::init()
{
    co_return;
}

QCoro::Task<void> MacOSAnalyticsService::logEvent(const Event &event)
{
    // Copy what the send needs before the first suspension: the event may be a temporary.
    const QString name = event.name();
    const EventParameters parameters = event.toMap();
    log(QStringLiteral("Logging event: ") + event.toString());
    auto sent = m_backend.logEvent(name, parameters);
    co_await std::move(sent);
}

QCoro::Task<void> MacOSAnalyticsService::logError(QString message, QString errorText, QString stackTrace)
{
    log(QStringLiteral("Logging error: ") + message + QStringLiteral(", ") + errorText);
    // Both reports start before either is awaited, so they run side by side.
    auto event = m_backend.logEvent(QStringLiteral("app_error"),
                                    {{QStringLiteral("message"), message}, {QStringLiteral("error"), errorText}});
    auto crash = m_backend.recordError(errorText, stackTrace, message, false);
    co_await event;
    co_await crash;
}

} // namespace veln
