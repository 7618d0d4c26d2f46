#pragma once

#include "platform/analytics_backend.h"

#include <QList>

namespace veln::test {

// Records what the analytics service hands over; `failEvents` makes logEvent throw.
class FakeAnalyticsBackend : public AnalyticsBackend
{
public:
    struct SentEvent
    {
        QString name;
        EventParameters parameters;
    };

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> logEvent(QString name, EventParameters parameters) override;
    QCoro::Task<void> recordError(ErrorReport report) override;

    QList<SentEvent> events;
    QList<ErrorReport> errors;
    bool failEvents = false;
    bool failInitialise = false;
};

} // namespace veln::test
