#pragma once

#include "platform/key_value_store.h"

#include <QHash>

namespace veln::test {

// In-memory preferences store: what the real one keeps in memory, without a file.
class FakeKeyValueStore : public KeyValueStore
{
public:
    QCoro::Task<void> open() override;
    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;
    quint64 changeMark() const override { return changes; }
    quint64 persistedMark() const override { return holdBack ? persisted : changes; }

    // Set: changes stay in memory only (a write still under way) until it is cleared.
    void setHoldBack(bool on)
    {
        holdBack = on;
        persisted = changes;
    }

    QHash<QString, Value> values;
    quint64 changes = 0;
    quint64 persisted = 0;
    bool holdBack = false;
    int openCount = 0;
    bool failOpen = false;
};

} // namespace veln::test
