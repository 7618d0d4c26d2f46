#pragma once

#include <QCoroTask>
#include <QObject>

#include <exception>

namespace veln {

// The outcome of one piece of work that several coroutines wait for. Whoever does the work
// calls finish(); every waiter then resumes with the same outcome (returns or rethrows).
// Waiters hold it by shared_ptr so it outlives the work's owner.
class Completion : public QObject
{
    Q_OBJECT

public:
    bool isFinished() const { return m_finished; }
    void finish(std::exception_ptr error);
    QCoro::Task<void> wait();

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    std::exception_ptr m_error;
};

} // namespace veln
