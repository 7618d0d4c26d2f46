#include "support/net/recording_analytics_service.h"

#include "utils/errors.h"

#include <stdexcept>

namespace veln::test {

QCoro::Task<void> RecordingAnalyticsService::logEvent(const Event &event)
{
    events << event.name();
    co_return;
}

QCoro::Task<void> RecordingAnalyticsService::logError(QString message, std::exception_ptr error, StackTrace stackTrace)
{
    errors.append({message, errorText(error), errorTypeName(error), std::move(stackTrace)});
    if (failReports)
        throw std::runtime_error("crash reporter unavailable");
    co_return;
}

} // namespace veln::test
