#pragma once

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdint>
#include <cstdlib>

namespace veln::fuzz {

// Timers and deferred deletion need an application object; one for the whole run.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "veln-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
}

// The fakes these targets use answer at once, so a task is done when it returns. One that
// suspended would be a finding: it would mean the parser waits on something.
template<typename T>
T finished(QCoro::Task<T> task)
{
    if (!task.isReady())
        std::abort();
    return QCoro::waitFor(std::move(task));
}

inline void finished(QCoro::Task<void> task)
{
    if (!task.isReady())
        std::abort();
    QCoro::waitFor(std::move(task));
}

} // namespace veln::fuzz
