#include "utils/rotating_log_file.h"

#include <QDir>
#include <QFileInfo>

namespace veln {

RotatingLogFile::RotatingLogFile(QString path, qint64 maxBytes, int keep)
    : m_path(std::move(path))
    , m_maxBytes(maxBytes)
    , m_keep(keep)
{
}

bool RotatingLogFile::ensureOpen()
{
    if (m_file.isOpen())
        return true;
    if (m_failed)
        return false; // an unwritable folder is tried once, not on every line
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_file.setFileName(m_path);
    // The log names servers and addresses: it is the user's alone.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_failed = true;
        return false;
    }
    return true;
}

void RotatingLogFile::append(const QByteArray &line)
{
    if (!ensureOpen())
        return;
    if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes) {
        rotate();
        if (!ensureOpen())
            return;
    }
    m_file.write(line);
}

void RotatingLogFile::flush()
{
    if (m_file.isOpen())
        m_file.flush();
}

void RotatingLogFile::rotate()
{
    m_file.close();
    const auto numbered = [this](int n) { return m_path + QLatin1Char('.') + QString::number(n); };
    QFile::remove(numbered(m_keep));
    for (int n = m_keep - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    if (m_keep > 0)
        QFile::rename(m_path, numbered(1));
    else
        QFile::remove(m_path);
}

} // namespace veln
