#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>

class QObject;
class QQmlEngine;

namespace veln {

class Timer;

// Where the application reads the time and gets its timers from. Everything that waits (the
// splash delay, the connecting time-out, the connected-time tick, the refresh check) asks a
// Clock, so tests drive time by hand instead of sleeping.
//
// There is no process-wide clock: the engine owns the run's one (a SystemClock unless a test
// hands it another) and services take a Clock & in their constructor. QML objects that count
// time (ClockTimer, the resend countdown, the update prompt) find the clock attached to their
// QML engine.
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

    // From now on QML objects of `engine` count this clock's time. The clock must outlive the
    // objects `engine` creates (the engine and the provider tree attach the clock they hold).
    void attachTo(QQmlEngine *engine);
    // The clock attached to `engine`, or null.
    static Clock *of(QQmlEngine *engine);

    static QDateTime toDateTime(std::chrono::system_clock::time_point instant);
    static std::chrono::system_clock::time_point toTimePoint(const QDateTime &instant);
};

} // namespace veln
