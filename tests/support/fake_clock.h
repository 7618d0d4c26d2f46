#pragma once

#include "utils/clock.h"

#include <QPointer>

#include <chrono>
#include <vector>

namespace veln {

class Timer;

// A clock that moves only when told. Its timers fire, in due order, while advance() passes
// their due time; during each timeout() now() reads the instant the timer was due.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) override;

    // Moves time forward by `duration`, firing every timer that falls due on the way (a periodic
    // timer as often as it falls due). Timeouts are emitted synchronously inside this call.
    void advance(std::chrono::milliseconds duration);
    void setNow(const QDateTime &instant) { m_now = instant; }

    // Timers of this clock that are running now.
    int activeTimerCount() const;

private:
    friend class FakeTimer;
    std::vector<QPointer<Timer>> m_timers;
    QDateTime m_now;
    quint64 m_nextSequence = 0;
};

} // namespace veln
