#pragma once

#include "platform/analytics_backend.h"

#include <QList>

#include <optional>

namespace veln {

// Records what would go to the analytics and crash-reporting services.
class FakeAnalyticsBackend : public AnalyticsBackend
{
public:
    struct LoggedEvent
    {
        QString name;
        EventParameters parameters;
    };
    struct RecordedError
    {
        QString errorText;
        QString stackTrace;
        QString reason;
        bool fatal = false;
    };

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> logEvent(QString name, EventParameters parameters) override;
    QCoro::Task<void> recordError(QString errorText, QString stackTrace, QString reason, bool fatal) override;

    QList<LoggedEvent> events;
    QList<RecordedError> errors;
    std::optional<QString> failLogEvent; // logEvent() throws VelnError with this text (after recording)
};

} // namespace veln
