#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace veln::test {

// Runs a task to its end in a nested event loop and hands back its result or rethrows its
// failure (QCoro::waitFor would hang on a throwing task). A task that has not ended after
// `limitMs` is a test failure, not a hang.
namespace detail {

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<>
struct Outcome<void>
{
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T> *outcome, QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

} // namespace detail

template<typename T>
T runTask(QCoro::Task<T> task, int limitMs = 60000)
{
    QEventLoop loop;
    detail::Outcome<T> outcome;
    auto runner = detail::capture<T>(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome.done)
        throw std::runtime_error("the task did not finish");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace veln::test
