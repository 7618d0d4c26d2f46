#include "utils/logger.h"

#include "utils/log_console.h"

#include <QHash>
#include <QLoggingCategory>

#include <memory>
#include <mutex>

namespace veln {

namespace {

struct Category
{
    QByteArray name; // QLoggingCategory keeps only the pointer
    std::unique_ptr<QLoggingCategory> category;
};

const QLoggingCategory &category(const QByteArray &name)
{
    static std::mutex mutex;
    static QHash<QByteArray, std::shared_ptr<Category>> categories;
    const std::lock_guard lock(mutex);
    std::shared_ptr<Category> &entry = categories[name];
    if (!entry) {
        entry = std::make_shared<Category>();
        entry->name = name;
        entry->category = std::make_unique<QLoggingCategory>(entry->name.constData(), QtInfoMsg);
    }
    return *entry->category;
}

} // namespace

Logger::Logger(QString tag)
    : m_tag(std::move(tag))
    , m_category(&categoryOf(m_tag))
{
}

const QLoggingCategory &Logger::categoryOf(const QString &tag)
{
    return category("veln." + tag.toLower().toUtf8());
}

void Logger::log(const QString &message) const
{
    if (m_category->isInfoEnabled())
        LogConsole::instance().write(m_tag + QStringLiteral(": ") + message);
}

void printLine(const QString &line)
{
    static const QLoggingCategory &untagged = category("veln");
    if (untagged.isInfoEnabled())
        LogConsole::instance().write(line);
}

} // namespace veln
