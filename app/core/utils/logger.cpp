#include "utils/logger.h"

#include "utils/log_console.h"

namespace veln {

void Logger::log(const QString &message) const
{
    LogConsole::instance().write(m_tag + QStringLiteral(": ") + message);
}

void printLine(const QString &line)
{
    LogConsole::instance().write(line);
}

} // namespace veln
