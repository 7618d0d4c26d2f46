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

    QHash<QString, Value> values;
    int openCount = 0;
    bool failOpen = false;
};

} // namespace veln::test
