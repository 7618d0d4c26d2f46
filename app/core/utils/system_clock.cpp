#include "utils/system_clock.h"

#include "utils/timer.h"

#include <QTimer>

namespace veln {

namespace {

class QtTimer : public Timer
{
public:
    explicit QtTimer(QObject *parent) : Timer(parent)
    {
        // Precise: a coarse timer may fire up to 5 % early or late, visible on a 10-second time-out.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval) override
    {
        m_timer.setSingleShot(isSingleShot());
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<Timer> SystemClock::createTimer(QObject *parent)
{
    return std::make_unique<QtTimer>(parent);
}

} // namespace veln
