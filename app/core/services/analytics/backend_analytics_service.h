#pragma once

#include "services/analytics/analytics_service.h"

namespace veln {

class AnalyticsBackend;

// The desktop analytics service: logs each report, then hands it to the analytics plug-in.
class BackendAnalyticsService : public AnalyticsService
{
public:
    explicit BackendAnalyticsService(AnalyticsBackend &backend);

    QCoro::Task<void> init() override;
    QCoro::Task<void> logEvent(const Event &event) override;
    QCoro::Task<void> logError(QString message, std::exception_ptr error, StackTrace stackTrace) override;

private:
    AnalyticsBackend &m_backend;
};

} // namespace veln
