#include "platform/key_value_store.h"

namespace veln {

namespace {
template<typename T>
std::optional<T> typed(const std::optional<KeyValueStore::Value> &value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}
} // namespace

std::optional<bool> KeyValueStore::boolValue(const QString &key) const
{
    return typed<bool>(value(key));
}
std::optional<qint64> KeyValueStore::intValue(const QString &key) const
{
    return typed<qint64>(value(key));
}
std::optional<QString> KeyValueStore::stringValue(const QString &key) const
{
    return typed<QString>(value(key));
}

} // namespace veln
