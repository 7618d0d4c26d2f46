#include "utils/clock_timer.h"

#include "utils/clock.h"
#include "utils/system_clock.h"
#include "utils/timer.h"

#include <QQmlEngine>

namespace veln {

ClockTimer::ClockTimer(QObject *parent) : QObject(parent) { }

ClockTimer::~ClockTimer() = default;

void ClockTimer::setInterval(int interval)
{
    if (interval == m_interval)
        return;
    m_interval = interval;
    Q_EMIT intervalChanged();
    apply();
}

void ClockTimer::setRepeat(bool repeat)
{
    if (repeat == m_repeat)
        return;
    m_repeat = repeat;
    Q_EMIT repeatChanged();
    apply();
}

void ClockTimer::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
    apply();
}

void ClockTimer::restart()
{
    m_running = false;
    setRunning(true);
}

void ClockTimer::classBegin()
{
    // The engine is known from here on; nothing runs the timer before componentComplete.
    Clock *clock = Clock::of(qmlEngine(this));
    SystemClock wallClock;
    m_timer = (clock ? clock : &wallClock)->createTimer();
    connect(m_timer.get(), &Timer::timeout, this, &ClockTimer::onTimeout);
}

void ClockTimer::componentComplete()
{
    m_complete = true;
    apply();
}

void ClockTimer::apply()
{
    // Like QML's Timer: nothing starts before every property of the declaration is set.
    if (!m_complete || !m_timer)
        return;
    m_timer->stop();
    if (!m_running)
        return;
    m_timer->setSingleShot(!m_repeat);
    m_timer->start(std::chrono::milliseconds(m_interval));
}

void ClockTimer::onTimeout()
{
    if (!m_repeat) {
        m_running = false;
        Q_EMIT runningChanged();
    }
    Q_EMIT triggered();
}

} // namespace veln
