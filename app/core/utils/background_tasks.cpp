#include "utils/background_tasks.h"

#include "utils/errors.h"
#include "utils/log_category.h"

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcBackgroundTasks, "BackgroundTasks")

} // namespace

BackgroundTasks::BackgroundTasks() : m_state(std::make_shared<State>()) { }

BackgroundTasks::~BackgroundTasks() = default;

void BackgroundTasks::start(QCoro::Task<void> task)
{
    const quint64 id = m_state->next++;
    QCoro::Task<void> watcher = watch(m_state, id, std::move(task));
    // A task that finished without suspending is not kept.
    if (!watcher.isReady())
        m_state->tasks.emplace(id, std::move(watcher));
}

int BackgroundTasks::running() const
{
    return int(m_state->tasks.size());
}

QCoro::Task<void> BackgroundTasks::watch(std::weak_ptr<State> state, quint64 id, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(lcBackgroundTasks).noquote() << QStringLiteral("A background task failed: ") + errorText(error);
    }
    // Releasing the watcher's own task while it runs is allowed: its frame goes once it ends.
    if (const std::shared_ptr<State> alive = state.lock())
        alive->tasks.erase(id);
}

} // namespace veln
