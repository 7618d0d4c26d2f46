#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veln {

// The debug console every log line goes to. Callers never wait on the terminal: lines are
// queued in order and written by one writer thread, so a slow or blocked stderr can delay
// output but never stalls the UI loop, and never drops or reorders a line.
class LogConsole
{
public:
    static LogConsole &instance();

    void write(const QString &line);

    // Whether lines reach stderr (observers see them either way). The command line turns it off,
    // so that a script reads the command's own output and errors only.
    void setTerminalEnabled(bool enabled);

    // Blocks until every queued line has reached stderr (used at exit and by tests).
    void flush();

    // Synchronous observers see every line as it is written; tests use this to capture logs.
    using Observer = std::function<void(const QString &)>;
    int addObserver(Observer observer);
    void removeObserver(int id);

    ~LogConsole();

private:
    LogConsole();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<QByteArray> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_terminal = true;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextObserverId = 1;
    std::thread m_writer;
};

} // namespace veln
