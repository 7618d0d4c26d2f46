#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>

class QObject;

namespace veln {

class Timer;

// Where the application reads the time and gets its timers from. Everything that waits (the
// splash delay, the connecting time-out, the connected-time tick, the refresh check) asks a
// Clock, so tests drive time by hand instead of sleeping.
//
// Services take a Clock & in their constructor (defaulting to Clock::current()); QML uses
// ClockTimer, which reads Clock::current().
class Clock
{
public:
    virtual ~Clock() = default;

    // Current instant, in UTC.
    virtual QDateTime now() const = 0;
    std::chrono::system_clock::time_point nowTimePoint() const;

    // A stopped timer that counts this clock's time. The caller owns it.
    virtual std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) = 0;

    // Completes `duration` of this clock's time from now (a single-shot timer owned by the
    // coroutine: destroying the awaiting coroutine cancels it).
    QCoro::Task<void> delay(std::chrono::milliseconds duration);

    // The clock in force for the process: the system clock unless a test installed another.
    static Clock &current();
    // Installs `clock` (not owned) as current; nullptr restores the system clock.
    static void setCurrent(Clock *clock);

    static QDateTime toDateTime(std::chrono::system_clock::time_point instant);
    static std::chrono::system_clock::time_point toTimePoint(const QDateTime &instant);
};

} // namespace veln
