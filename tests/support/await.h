#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace veln::test {

// Runs a task to its end in a nested event loop and hands back its value, or rethrows what it
// threw (so a test can catch the failure it expects; QCoro::waitFor never returns for a task
// that throws). A task still running after `limitMs` fails the test with a message that says
// so, instead of hanging it.
template<typename T>
T await(QCoro::Task<T> task, int limitMs = 120000)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                result = true;
            } else {
                result = co_await std::move(inner);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(std::move(task));
    if (!done) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error(
            QStringLiteral("the awaited task did not finish within %1 ms").arg(limitMs).toStdString());
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace veln::test
