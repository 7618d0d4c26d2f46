#pragma once

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veln {

class RotatingLogFile;

// The client's one log stream. Installed as Qt's message handler (install()), it takes the
// client's own categories, QML's console and Qt's warnings alike, so they reach the terminal
// and the log file in the order they were raised. Secrets are scrubbed here, once, from every
// message (tokens, passwords, Authorization values), before any line is written.
//
// Callers never wait on the terminal or the disk: lines are queued in order and written by one
// writer thread, so a slow or blocked stderr can delay output but never stalls the UI loop, and
// never drops or reorders a line. On stderr a line is "<tag>: <message>" (QT_MESSAGE_PATTERN,
// when set, shapes it instead); in the file each line also carries its UTC time and level.
//
// The host's main owns the process's console (a test, its own) and nothing else reaches for it.
// Qt's message handler is a plain function, process-wide by nature: it writes to the console
// that install() (or a first observer) made its target, and the console's destructor takes the
// handler back.
class LogConsole
{
public:
    static constexpr qint64 kFileCap = 1024 * 1024;
    static constexpr int kOlderFiles = 3;

    LogConsole();
    ~LogConsole();
    LogConsole(const LogConsole &) = delete;
    LogConsole &operator=(const LogConsole &) = delete;

    // Makes this console Qt's message handler.
    void install();

    // The category name of an area with this tag ("VpnService" → "veln.vpnservice"; "" →
    // "veln"), remembered so that its lines show the tag. Kept for the life of the process.
    static const char *registerArea(const char *tag);

    // From now on every line also goes to this file, rotated at `cap` bytes with `olderFiles`
    // older files beside it; an empty path stops the file.
    void openFile(const QString &path, qint64 cap = kFileCap, int olderFiles = kOlderFiles);
    QString filePath() const;

    // What the message handler does with one message.
    void take(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Queues one finished line (no scrubbing: take() has done it).
    void write(const QString &line, QtMsgType type = QtInfoMsg);

    // Whether lines reach stderr (the file and observers get them either way). The command line
    // turns it off, so that a script reads the command's own output and errors only.
    void setTerminalEnabled(bool enabled);

    // Blocks until every queued line has reached stderr and the file (used at exit and by tests).
    void flush();

    // Synchronous observers, for tests: line observers see every line as written (scrubbed);
    // message observers see each message as raised and each line written directly, before
    // scrubbing (the suite's secret watch checks that no secret is even handed to the log). The test library puts a handler of its
    // own in place while a test runs, so while any observer exists the console is Qt's message
    // handler again, and the handler it displaced comes back when the last observer goes.
    using Observer = std::function<void(const QString &)>;
    using MessageObserver = std::function<void(QtMsgType type, const char *category, const QString &message)>;
    int addObserver(Observer observer);
    int addMessageObserver(MessageObserver observer);
    void removeObserver(int id);

private:
    struct Entry
    {
        qint64 msecsSinceEpoch;
        QtMsgType type;
        QString line;
        QString console;      // the QT_MESSAGE_PATTERN form, when it differs from the line
        bool terminal = true; // whether the line goes to stderr too
    };

    void run();
    void enqueue(Entry entry);
    void observersChanged();
    void notifyMessageObservers(QtMsgType type, const char *category, const QString &message);
    QString tagOf(const char *category) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Entry> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_terminal = true;
    std::vector<std::pair<int, Observer>> m_observers;
    std::vector<std::pair<int, MessageObserver>> m_messageObservers;
    int m_nextObserverId = 1;
    QtMessageHandler m_displaced = nullptr;
    bool m_displacing = false;
    std::unique_ptr<RotatingLogFile> m_file;
    mutable std::mutex m_fileMutex; // held by the writer while it writes the file
    bool m_usePattern = false;
    std::thread m_writer;
};

} // namespace veln
