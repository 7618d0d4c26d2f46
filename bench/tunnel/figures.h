#pragma once
// Figures and helpers shared by the tunnel benchmarks.

#include "utils/step_times.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace veln::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Samples of one measurement, printed as median, min and max.
struct Figures
{
    QList<double> values;
    QString line(const char *label) const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.isEmpty())
            return QStringLiteral("%1: no samples").arg(QLatin1String(label));
        return QStringLiteral("%1: median %2 ms  min %3  max %4  (n=%5)")
            .arg(QLatin1String(label), -46)
            .arg(sorted.at(sorted.size() / 2), 0, 'f', 2)
            .arg(sorted.first(), 0, 'f', 2)
            .arg(sorted.last(), 0, 'f', 2)
            .arg(sorted.size());
    }
    double median() const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted.at(sorted.size() / 2);
    }
};

// Step-by-step figures of one operation over its runs, printed in the order the steps came.
struct StepFigures
{
    QStringList order;
    QHash<QString, Figures> byStep;
    void add(const QList<StepTimes::Step> &steps)
    {
        for (const StepTimes::Step &step : steps) {
            if (!byStep.contains(step.first))
                order << step.first;
            byStep[step.first].values << step.second;
        }
    }
    void print(const char *title) const
    {
        std::printf("%s\n", title);
        for (const QString &step : order)
            std::printf("  %s\n", qPrintable(byStep.value(step).line(qPrintable(step))));
    }
};

// QCoro::waitFor() never returns for a task that throws; this one reports and answers false.
inline QCoro::Task<bool> ok(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        co_return false;
    }
    co_return true;
}

} // namespace veln::bench
