#include "utils/clock.h"

#include "utils/system_clock.h"
#include "utils/timer.h"

#include <QCoroSignal>

namespace veln {

namespace {
Clock *g_current = nullptr;
}

std::chrono::system_clock::time_point Clock::nowTimePoint() const
{
    return toTimePoint(now());
}

QCoro::Task<void> Clock::delay(std::chrono::milliseconds duration)
{
    std::unique_ptr<Timer> timer = createTimer();
    timer->setSingleShot(true);
    // Connect before starting: a fake clock may be advanced before this coroutine resumes.
    auto fired = qCoro(timer.get(), &Timer::timeout);
    timer->start(duration);
    co_await fired;
}

Clock &Clock::current()
{
    return g_current ? *g_current : SystemClock::instance();
}

void Clock::setCurrent(Clock *clock)
{
    g_current = clock;
}

QDateTime Clock::toDateTime(std::chrono::system_clock::time_point instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

std::chrono::system_clock::time_point Clock::toTimePoint(const QDateTime &instant)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(instant.toMSecsSinceEpoch()));
}

} // namespace veln
