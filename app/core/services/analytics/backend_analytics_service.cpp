#include "services/analytics/backend_analytics_service.h"

#include "platform/analytics_backend.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QCoroTask>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcBackendAnalyticsService, "BackendAnalyticsService")

} // namespace

BackendAnalyticsService::BackendAnalyticsService(AnalyticsBackend &backend) : m_backend(backend) { }

QCoro::Task<void> BackendAnalyticsService::init()
{
    co_return;
}

QCoro::Task<void> BackendAnalyticsService::logEvent(const Event &event)
{
    // Copy what the send needs before the first suspension: the event may be a temporary.
    const QString name = event.name();
    const EventParameters parameters = event.toMap();
    qCInfo(lcBackendAnalyticsService).noquote() << QStringLiteral("Logging event: ") + event.toString();
    auto sent = m_backend.logEvent(name, parameters);
    co_await std::move(sent);
}

QCoro::Task<void> BackendAnalyticsService::logError(QString message, std::exception_ptr error, StackTrace stackTrace)
{
    const QString text = errorText(error);
    qCWarning(lcBackendAnalyticsService).noquote()
        << QStringLiteral("Logging error: ") + message + QStringLiteral(", ") + text;
    ErrorReport report;
    report.type = errorTypeName(error);
    report.value = text;
    report.reason = message;
    report.stackTrace = std::move(stackTrace);
    report.occurredAt = QDateTime::currentDateTimeUtc();
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const VelnError &raised) {
        report.occurredAt = raised.raisedAt();
    } catch (...) {
    }
    report.fatal = false;
    report.handled = true;
    // Both reports start before either is awaited, so they run side by side.
    auto event = m_backend.logEvent(QStringLiteral("app_error"),
                                    {{QStringLiteral("message"), message}, {QStringLiteral("error"), text}});
    auto crash = m_backend.recordError(std::move(report));
    co_await event;
    co_await crash;
}

} // namespace veln
