#pragma once

#include "services/analytics/analytics_service.h"

#include <QList>
#include <QStringList>

namespace veln::test {

// Records what would be reported.
class RecordingAnalyticsService : public AnalyticsService
{
public:
    struct ErrorReport
    {
        QString message;
        QString errorText;
        QString errorType;
        StackTrace stackTrace;
    };
    QStringList events;
    QList<ErrorReport> errors;
    bool failReports = false; // the crash reporter refuses every report

    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> logEvent(const Event &event) override;
    QCoro::Task<void> logError(QString message, std::exception_ptr error, StackTrace stackTrace) override;
};

} // namespace veln::test
