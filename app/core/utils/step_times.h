#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

namespace veln {

// Where the time of one multi-step operation went (the kill switch's block, say), step by step,
// so that a benchmark can print it: one monotonic clock read per step, kept in memory only.
// Not shared between threads: a worker keeps its own and the owner appends it once joined.
class StepTimes
{
public:
    using Step = QPair<QString, double>; // what was done, milliseconds it took

    void start()
    {
        m_steps.clear();
        m_clock.start();
        m_last = 0;
    }
    // The step that ends now.
    void mark(const char *step)
    {
        const qint64 now = m_clock.isValid() ? m_clock.nsecsElapsed() : 0;
        m_steps.append({QString::fromLatin1(step), double(now - m_last) / 1e6});
        m_last = now;
    }
    // Steps of a worker whose time was spent inside the step that ends now here.
    void markAround(const StepTimes &inner, const char *rest)
    {
        double innerTotal = 0;
        for (const Step &step : inner.m_steps) {
            m_steps.append(step);
            innerTotal += step.second;
        }
        const qint64 now = m_clock.isValid() ? m_clock.nsecsElapsed() : 0;
        m_steps.append({QString::fromLatin1(rest), double(now - m_last) / 1e6 - innerTotal});
        m_last = now;
    }
    const QList<Step> &steps() const { return m_steps; }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QList<Step> m_steps;
};

} // namespace veln
