#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace veln {

class KeyValueStore;

// When the user was last offered an update, and which version: the update checker's own entries
// in the preferences store, so that "at most once every three days" holds across restarts.
class PromptHistory
{
public:
    static inline const QString kLastPromptTimeKey = QStringLiteral("upgrader_last_prompt_time");
    static inline const QString kLastPromptVersionKey = QStringLiteral("upgrader_last_prompt_version");

    explicit PromptHistory(KeyValueStore &store);

    // Empty when the user has never been prompted (or the entry is unreadable).
    std::optional<QDateTime> lastPromptTime() const;
    std::optional<QString> lastPromptVersion() const;

    // Written to the store at once (in memory) and persisted by the store without waiting.
    void record(const QDateTime &time, const QString &offeredVersion);

private:
    KeyValueStore &m_store;
};

} // namespace veln
