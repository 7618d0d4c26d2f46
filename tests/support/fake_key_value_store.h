#pragma once

#include "platform/key_value_store.h"

#include <QMap>

namespace veln {

// An in-memory preferences store; `values` is what a restart would read back.
class FakeKeyValueStore : public KeyValueStore
{
public:
    QCoro::Task<void> open() override;
    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;

    QMap<QString, Value> values;
    bool opened = false;
    std::optional<QString> failOpen; // open() throws VelnError with this text
};

} // namespace veln
