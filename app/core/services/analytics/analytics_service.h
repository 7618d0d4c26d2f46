#pragma once

#include "services/analytics/event.h"
#include "utils/stack_trace.h"

#include <QCoroTask>
#include <QString>

#include <exception>

namespace veln {

// Usage events to the analytics service and errors to the crash reporter.
class AnalyticsService
{
public:
    virtual ~AnalyticsService() = default;
    virtual QCoro::Task<void> init() = 0;
    // Failures of the outside service reach the caller.
    virtual QCoro::Task<void> logEvent(const Event &event) = 0;
    // `error` is the caught failure; `stackTrace` where it arose (empty = where this is called).
    virtual QCoro::Task<void> logError(QString message, std::exception_ptr error, StackTrace stackTrace) = 0;
};

} // namespace veln
