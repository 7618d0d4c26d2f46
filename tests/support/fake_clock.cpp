#include "support/fake_clock.h"

#include "utils/timer.h"

#include <algorithm>

namespace veln {

class FakeTimer : public Timer
{
public:
    FakeTimer(FakeClock &clock, QObject *parent) : Timer(parent), m_clock(&clock) { }

    void start(std::chrono::milliseconds interval) override
    {
        m_interval = std::max(interval, std::chrono::milliseconds(0));
        m_due = m_clock->now().addMSecs(m_interval.count());
        m_sequence = m_clock->m_nextSequence++;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    FakeClock *m_clock;
    std::chrono::milliseconds m_interval{0};
    QDateTime m_due;
    quint64 m_sequence = 0;
    bool m_active = false;
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) { }

FakeClock::~FakeClock() = default;

std::unique_ptr<Timer> FakeClock::createTimer(QObject *parent)
{
    auto timer = std::make_unique<FakeTimer>(*this, parent);
    std::erase_if(m_timers, [](const QPointer<Timer> &t) { return t.isNull(); });
    m_timers.emplace_back(timer.get());
    return timer;
}

void FakeClock::advance(std::chrono::milliseconds duration)
{
    const QDateTime target = m_now.addMSecs(duration.count());
    // A zero-interval periodic timer is due again at once; firing it once per pass of the clock
    // stands in for "once per turn of the event loop".
    std::vector<const FakeTimer *> firedAtZero;
    for (;;) {
        FakeTimer *next = nullptr;
        for (const QPointer<Timer> &pointer : m_timers) {
            auto *timer = static_cast<FakeTimer *>(pointer.data());
            if (!timer || !timer->m_active || timer->m_due > target)
                continue;
            if (timer->m_interval.count() == 0 && std::ranges::count(firedAtZero, timer) > 0)
                continue;
            if (!next || timer->m_due < next->m_due
                || (timer->m_due == next->m_due && timer->m_sequence < next->m_sequence))
                next = timer;
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->m_due);
        if (next->isSingleShot()) {
            next->m_active = false;
        } else {
            next->m_due = m_now.addMSecs(next->m_interval.count());
            next->m_sequence = m_nextSequence++;
            if (next->m_interval.count() == 0)
                firedAtZero.push_back(next);
        }
        Q_EMIT next->timeout();
    }
    m_now = std::max(m_now, target);
}

int FakeClock::activeTimerCount() const
{
    return int(std::ranges::count_if(m_timers, [](const QPointer<Timer> &t) { return t && t->isActive(); }));
}

} // namespace veln
