#include "utils/log_console.h"

#include "utils/log_category.h"
#include "utils/report_scrubber.h"
#include "utils/rotating_log_file.h"

#include <QDateTime>
#include <QHash>

#include <atomic>

#include <unistd.h>

namespace veln {

VELN_LOGGING_CATEGORY(lcVeln, "")

namespace {

// Area tags by category name. Names are kept in nodes that never move (QLoggingCategory keeps
// only the pointer).
struct Areas
{
    std::mutex mutex;
    std::deque<QByteArray> names;
    QHash<QByteArray, QString> tags;
};

// The one pointer Qt forces on us: qInstallMessageHandler takes a plain function, which writes
// to this console. Set by install() (and while a console has observers), cleared by that
// console's destructor; nothing else reads it.
std::atomic<LogConsole *> g_handlerTarget = nullptr;

Areas &areas()
{
    static Areas *all = new Areas; // outlives every static category that logs at exit
    return *all;
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message raised while a message is handled (the handler's own code warning) would loop.
    thread_local bool inside = false;
    if (inside) {
        const QByteArray bytes = message.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
        return;
    }
    LogConsole *target = g_handlerTarget.load();
    if (!target) {
        const QByteArray bytes = message.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
        return;
    }
    inside = true;
    target->take(type, context, message);
    inside = false;
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n <= 0)
            break; // a closed stderr loses output; it must never take the app down
        data += n;
        left -= n;
    }
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

} // namespace

LogConsole::LogConsole()
    : m_usePattern(qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN"))
    , m_writer([this] { run(); }) { }

LogConsole::~LogConsole()
{
    // Qt may still warn after the console's owner is gone (while the process's statics go):
    // those messages go to Qt's own handler, not to a console that no longer exists.
    LogConsole *self = this;
    if (g_handlerTarget.compare_exchange_strong(self, nullptr)) {
        const QtMessageHandler current = qInstallMessageHandler(nullptr);
        if (current != handleMessage)
            qInstallMessageHandler(current);
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

void LogConsole::install()
{
    g_handlerTarget = this;
    qInstallMessageHandler(handleMessage);
}

const char *LogConsole::registerArea(const char *tag)
{
    Areas &all = areas();
    const QString shown = QString::fromUtf8(tag);
    QByteArray name = shown.isEmpty() ? QByteArrayLiteral("veln") : "veln." + shown.toLower().toUtf8();
    std::lock_guard lock(all.mutex);
    const auto known = all.tags.constFind(name);
    if (known == all.tags.cend())
        all.tags.insert(name, shown);
    for (const QByteArray &kept : all.names) {
        if (kept == name)
            return kept.constData();
    }
    all.names.push_back(std::move(name));
    return all.names.back().constData();
}

QString LogConsole::tagOf(const char *category) const
{
    if (!category || qstrcmp(category, "default") == 0)
        return {};
    Areas &all = areas();
    std::lock_guard lock(all.mutex);
    const auto known = all.tags.constFind(QByteArray(category));
    return known != all.tags.cend() ? *known : QString::fromUtf8(category);
}

void LogConsole::openFile(const QString &path, qint64 cap, int olderFiles)
{
    flush(); // what came before belongs to the file it was meant for, if any
    std::lock_guard lock(m_fileMutex);
    if (m_file)
        m_file->flush();
    m_file = path.isEmpty() ? nullptr : std::make_unique<RotatingLogFile>(path, cap, olderFiles);
}

QString LogConsole::filePath() const
{
    std::lock_guard lock(m_fileMutex);
    return m_file ? m_file->path() : QString();
}

void LogConsole::notifyMessageObservers(QtMsgType type, const char *category, const QString &message)
{
    std::vector<MessageObserver> observers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_messageObservers)
            observers.push_back(entry.second);
    }
    for (const auto &observer : observers)
        observer(type, category, message);
}

void LogConsole::take(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    notifyMessageObservers(type, context.category, message);

    const QString text = ReportScrubber::scrubSecrets(message);
    const QString tag = tagOf(context.category);
    Entry entry{QDateTime::currentMSecsSinceEpoch(), type, tag.isEmpty() ? text : tag + QStringLiteral(": ") + text, {}};
    if (m_usePattern)
        entry.console = qFormatLogMessage(type, context, text);
    enqueue(std::move(entry));
    if (type == QtFatalMsg)
        flush(); // Qt aborts once the handler returns
}

void LogConsole::write(const QString &line, QtMsgType type)
{
    notifyMessageObservers(type, nullptr, line);
    enqueue(Entry{QDateTime::currentMSecsSinceEpoch(), type, line, {}});
}

void LogConsole::enqueue(Entry entry)
{
    const QString line = entry.line;
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        entry.terminal = m_terminal;
        m_queue.push_back(std::move(entry));
        for (const auto &observer : m_observers)
            observers.push_back(observer.second);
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
    int id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextObserverId++;
        m_observers.emplace_back(id, std::move(observer));
    }
    observersChanged();
    return id;
}

int LogConsole::addMessageObserver(MessageObserver observer)
{
    int id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextObserverId++;
        m_messageObservers.emplace_back(id, std::move(observer));
    }
    observersChanged();
    return id;
}

void LogConsole::removeObserver(int id)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observers, [id](const auto &entry) { return entry.first == id; });
        std::erase_if(m_messageObservers, [id](const auto &entry) { return entry.first == id; });
    }
    observersChanged();
}

void LogConsole::observersChanged()
{
    std::lock_guard lock(m_mutex);
    const bool observed = !m_observers.empty() || !m_messageObservers.empty();
    if (observed && !m_displacing) {
        g_handlerTarget = this;
        const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
        if (previous != handleMessage) {
            m_displaced = previous;
            m_displacing = true;
        }
    } else if (!observed && m_displacing) {
        qInstallMessageHandler(m_displaced);
        m_displaced = nullptr;
        m_displacing = false;
    }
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
        std::deque<Entry> batch;
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        QByteArray console;
        for (const Entry &entry : batch) {
            if (!entry.terminal)
                continue;
            console += (entry.console.isEmpty() ? entry.line : entry.console).toUtf8();
            console += '\n';
        }
        if (!console.isEmpty())
            writeAll(STDERR_FILENO, console);
        {
            std::lock_guard fileLock(m_fileMutex);
            if (m_file) {
                for (const Entry &entry : batch) {
                    QByteArray line =
                        QDateTime::fromMSecsSinceEpoch(entry.msecsSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
                    line += ' ';
                    line += levelName(entry.type);
                    line += ' ';
                    line += entry.line.toUtf8();
                    line += '\n';
                    m_file->append(line);
                }
                m_file->flush();
            }
        }
        lock.lock();
        m_writing = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
}

} // namespace veln
