#include "utils/log_console.h"

#include <unistd.h>

namespace veln {

LogConsole &LogConsole::instance()
{
    static LogConsole console;
    return console;
}

LogConsole::LogConsole()
    : m_writer([this] { run(); })
{
}

LogConsole::~LogConsole()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

void LogConsole::write(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_terminal)
            m_queue.push_back(std::move(bytes));
        for (const auto &entry : m_observers)
            observers.push_back(entry.second);
    }
    m_wake.notify_one();
    for (const auto &observer : observers)
        observer(line);
}

void LogConsole::setTerminalEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_terminal = enabled;
}

void LogConsole::flush()
{
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

int LogConsole::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextObserverId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void LogConsole::removeObserver(int id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [id](const auto &entry) { return entry.first == id; });
}

void LogConsole::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        // Take everything queued so far and write it in one go, outside the lock.
        QByteArray batch;
        while (!m_queue.empty()) {
            batch += m_queue.front();
            m_queue.pop_front();
        }
        m_writing = true;
        lock.unlock();
        const char *data = batch.constData();
        qsizetype left = batch.size();
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, data, size_t(left));
            if (n <= 0)
                break; // a closed stderr loses output; it must never take the app down
            data += n;
            left -= n;
        }
        lock.lock();
        m_writing = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
}

} // namespace veln
