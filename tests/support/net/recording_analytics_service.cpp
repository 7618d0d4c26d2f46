#include "support/net/recording_analytics_service.h"

#include <stdexcept>

namespace veln::test {

QCoro::Task<void> RecordingAnalyticsService::logEvent(const Event &event)
{
    events << event.name();
    co_return;
}

QCoro::Task<void> RecordingAnalyticsService::logError(QString message, QString errorText, QString)
{
    errors.append({message, errorText});
    if (failReports)
        throw std::runtime_error("crash reporter unavailable");
    co_return;
}

} // namespace veln::test
