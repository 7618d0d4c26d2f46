#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace veln {

// A log file that never grows past a size: before a line would take it over the cap, the file
// becomes "<path>.1" (the older ones move up, "<path>.<keep>" is dropped) and a new one starts.
// So what a user sends to support is bounded (cap × (keep + 1)) and still holds the latest lines.
// Not thread-safe: the console's writer thread is its only user.
class RotatingLogFile
{
public:
    RotatingLogFile(QString path, qint64 maxBytes, int keep);

    const QString &path() const { return m_path; }

    // Appends whole lines; a line longer than the cap gets a file of its own.
    void append(const QByteArray &line);
    // Hands what is buffered to the system.
    void flush();

private:
    bool ensureOpen();
    void rotate();

    QString m_path;
    qint64 m_maxBytes;
    int m_keep;
    QFile m_file;
    bool m_failed = false;
};

} // namespace veln
