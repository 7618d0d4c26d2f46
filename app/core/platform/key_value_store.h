#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <variant>

namespace veln {

// The platform's key-value preferences store: typed values, all loaded when opened, reads
// answered from memory, writes applied in memory at once and persisted later without waiting.
class KeyValueStore
{
public:
    using Value = std::variant<bool, qint64, QString>;

    virtual ~KeyValueStore() = default;

    virtual QCoro::Task<void> open() = 0;

    virtual std::optional<Value> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const Value &value) = 0;
    virtual void remove(const QString &key) = 0;

    // Every change counts one; persistedMark() is the count the stored copy is known to hold.
    // A change whose mark is at most persistedMark() survives a kill. A store that keeps
    // everything where it stores it (the default) has persisted every change at once.
    virtual quint64 changeMark() const { return 0; }
    virtual quint64 persistedMark() const { return changeMark(); }

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> intValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
};

} // namespace veln
