#include "services/prompt_history.h"

#include "platform/key_value_store.h"

namespace veln {

PromptHistory::PromptHistory(KeyValueStore &store) : m_store(store) { }

std::optional<QDateTime> PromptHistory::lastPromptTime() const
{
    // Milliseconds since the epoch, UTC: a whole number survives the JSON file exactly.
    const std::optional<qint64> millis = m_store.intValue(kLastPromptTimeKey);
    if (!millis)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*millis, Qt::UTC);
}

std::optional<QString> PromptHistory::lastPromptVersion() const
{
    return m_store.stringValue(kLastPromptVersionKey);
}

void PromptHistory::record(const QDateTime &time, const QString &offeredVersion)
{
    m_store.setValue(kLastPromptTimeKey, time.toMSecsSinceEpoch());
    m_store.setValue(kLastPromptVersionKey, offeredVersion);
}

} // namespace veln
