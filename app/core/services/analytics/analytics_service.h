#pragma once

#include "services/analytics/event.h"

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
    virtual QCoro::Task<void> logError(QString message, QString errorText, QString stackTrace) = 0;
};

} // namespace veln
