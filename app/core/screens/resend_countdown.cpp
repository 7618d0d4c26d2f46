#include "screens/resend_countdown.h"

#include "utils/clock.h"
#include "utils/system_clock.h"
#include "utils/timer.h"

#include <QQmlEngine>

namespace veln {

ResendCountdown::ResendCountdown(QObject *parent) : QObject(parent) { }

ResendCountdown::~ResendCountdown() = default;

void ResendCountdown::componentComplete()
{
    start();
}

void ResendCountdown::start()
{
    if (!m_timer) {
        // The clock of the screen's QML engine; wall-clock time where none is attached.
        Clock *clock = Clock::of(qmlEngine(this));
        SystemClock wallClock;
        m_timer = (clock ? clock : &wallClock)->createTimer(this);
        connect(m_timer.get(), &Timer::timeout, this, &ResendCountdown::tick);
    }
    if (m_secondsLeft != kStartSeconds) {
        m_secondsLeft = kStartSeconds;
        Q_EMIT secondsLeftChanged();
    }
    m_timer->start(std::chrono::seconds(1));
    setActive(true);
}

void ResendCountdown::tick()
{
    --m_secondsLeft;
    Q_EMIT secondsLeftChanged();
    if (m_secondsLeft < 1) {
        m_timer->stop();
        setActive(false);
    }
}

bool ResendCountdown::requestNewCode()
{
    if (m_active)
        return false;
    Q_EMIT resendRequested();
    start();
    return true;
}

void ResendCountdown::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

} // namespace veln
