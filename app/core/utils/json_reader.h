#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace veln::json {

// Typed reads of one decoded JSON object, raising TypeError for a missing key or a value of
// another JSON type. Integers are read exactly as 64-bit; 1.0 is a double, not an integer.
qint64 requireInteger(const QJsonObject &object, const QString &key);
QString requireString(const QJsonObject &object, const QString &key);
bool requireBool(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);

bool isInteger(const QJsonValue &value);

// The value's text form as the backend's reader would print it (1, 2.5, "x" → x, null, ...).
QString textForm(const QJsonValue &value);

} // namespace veln::json
