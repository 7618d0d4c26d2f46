#pragma once

#include <QCoroTask>

#include <map>
#include <memory>

namespace veln {

// The tasks an object starts and does not await (a report that must not delay a connection, a
// check started by a notification). Each is held here while it runs, so no running task is
// dropped on the floor: the owner can tell how many are still running, a failure that escapes
// one is logged rather than lost, and when the owner goes away the tasks are let go to finish on
// their own. Code after an await inside such a task checks, with a QPointer, that its owner is
// still there.
class BackgroundTasks
{
public:
    BackgroundTasks();
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks &) = delete;
    BackgroundTasks &operator=(const BackgroundTasks &) = delete;

    void start(QCoro::Task<void> task);
    int running() const;

private:
    struct State
    {
        std::map<quint64, QCoro::Task<void>> tasks;
        quint64 next = 0;
    };
    static QCoro::Task<void> watch(std::weak_ptr<State> state, quint64 id, QCoro::Task<void> task);

    std::shared_ptr<State> m_state;
};

} // namespace veln
