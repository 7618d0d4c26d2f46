#include "utils/clock.h"

#include "utils/timer.h"

#include <QCoroSignal>
#include <QQmlEngine>

namespace veln {

namespace {
// The QML engine's link to the clock its objects count (a pointer: Clock is no QObject).
constexpr char kClockProperty[] = "_veln_clock";
} // namespace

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

void Clock::attachTo(QQmlEngine *engine)
{
    if (engine)
        engine->setProperty(kClockProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

Clock *Clock::of(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    return reinterpret_cast<Clock *>(engine->property(kClockProperty).value<quintptr>());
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
