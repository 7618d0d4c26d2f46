#include "support/fake_key_value_store.h"

#include "utils/errors.h"

namespace veln::test {

QCoro::Task<void> FakeKeyValueStore::open()
{
    ++openCount;
    if (failOpen)
        throw VelnError(QStringLiteral("Cannot open preferences"));
    co_return;
}

std::optional<KeyValueStore::Value> FakeKeyValueStore::value(const QString &key) const
{
    const auto it = values.constFind(key);
    return it == values.constEnd() ? std::nullopt : std::optional<Value>(it.value());
}

void FakeKeyValueStore::setValue(const QString &key, const Value &value)
{
    values.insert(key, value);
    ++changes;
}

void FakeKeyValueStore::remove(const QString &key)
{
    values.remove(key);
    ++changes;
}

} // namespace veln::test
