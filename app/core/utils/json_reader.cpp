#include "utils/json_reader.h"

#include "utils/errors.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>

namespace veln::json {

namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("Null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return isInteger(value) ? QStringLiteral("int") : QStringLiteral("double");
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Array:
        return QStringLiteral("List");
    case QJsonValue::Object:
        return QStringLiteral("Map");
    case QJsonValue::Undefined:
        return QStringLiteral("Null");
    }
    return QStringLiteral("unknown");
}

[[noreturn]] void wrongType(const QJsonValue &value, const QString &expected, const QString &key)
{
    throw TypeError(QStringLiteral("type '%1' is not a subtype of type '%2' in type cast (key \"%3\")")
                        .arg(typeName(value), expected, key));
}

} // namespace

bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}

qint64 requireInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!isInteger(value))
        wrongType(value, QStringLiteral("int"), key);
    return value.toInteger();
}

QString requireString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        wrongType(value, QStringLiteral("String"), key);
    return value.toString();
}

bool requireBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        wrongType(value, QStringLiteral("bool"), key);
    return value.toBool();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongType(value, QStringLiteral("String?"), key);
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!isInteger(value))
        wrongType(value, QStringLiteral("int?"), key);
    return value.toInteger();
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return isInteger(value) ? QString::number(value.toInteger()) : QString::number(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

} // namespace veln::json
