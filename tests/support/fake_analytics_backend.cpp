#include "support/fake_analytics_backend.h"

#include "utils/errors.h"

namespace veln {

QCoro::Task<void> FakeAnalyticsBackend::initialise() { co_return; }

QCoro::Task<void> FakeAnalyticsBackend::logEvent(QString name, EventParameters parameters)
{
    events.append({name, parameters});
    if (failLogEvent)
        throw VelnError(*failLogEvent);
    co_return;
}

QCoro::Task<void> FakeAnalyticsBackend::recordError(QString errorText, QString stackTrace, QString reason, bool fatal)
{
    errors.append({errorText, stackTrace, reason, fatal});
    co_return;
}

} // namespace veln
