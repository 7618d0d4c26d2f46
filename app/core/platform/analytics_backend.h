#pragma once

#include "platform/error_report.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace veln {

// Parameters of an analytics event, in their fixed order; values are text or 64-bit integers.
using EventParameters = QList<QPair<QString, QVariant>>;

// The outside analytics and crash-reporting services, as the platform plug-ins reach them.
class AnalyticsBackend
{
public:
    virtual ~AnalyticsBackend() = default;
    // Initialises the shared analytics application with the deployment's options; throws when
    // the options are unusable.
    virtual QCoro::Task<void> initialise() = 0;
    // Completes when handed over; throws when the name or a parameter is not accepted.
    virtual QCoro::Task<void> logEvent(QString name, EventParameters parameters) = 0;
    // Completes when handed over. An empty stack trace stands for the current stack.
    virtual QCoro::Task<void> recordError(ErrorReport report) = 0;
};

} // namespace veln
