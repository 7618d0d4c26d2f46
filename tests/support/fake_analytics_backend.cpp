#include "support/fake_analytics_backend.h"

#include "utils/errors.h"

namespace veln::test {

QCoro::Task<void> FakeAnalyticsBackend::initialise()
{
    if (failInitialise)
        throw VelnError(QStringLiteral("Invalid analytics options"));
    co_return;
}

QCoro::Task<void> FakeAnalyticsBackend::logEvent(QString name, EventParameters parameters)
{
    if (failEvents)
        throw VelnError(QStringLiteral("analytics rejected ") + name);
    events.append(SentEvent{name, parameters});
    co_return;
}

QCoro::Task<void> FakeAnalyticsBackend::recordError(ErrorReport report)
{
    errors.append(std::move(report));
    co_return;
}

} // namespace veln::test
