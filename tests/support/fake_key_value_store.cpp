#include "support/fake_key_value_store.h"

#include "utils/errors.h"

namespace veln {

QCoro::Task<void> FakeKeyValueStore::open()
{
    if (failOpen)
        throw VelnError(*failOpen);
    opened = true;
    co_return;
}

std::optional<KeyValueStore::Value> FakeKeyValueStore::value(const QString &key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return *it;
}

void FakeKeyValueStore::setValue(const QString &key, const Value &value) { values.insert(key, value); }

void FakeKeyValueStore::remove(const QString &key) { values.remove(key); }

} // namespace veln
