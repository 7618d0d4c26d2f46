#include "services/network/api_response.h"

#include "utils/errors.h"
#include "utils/json_reader.h"

#include <QJsonArray>

namespace veln {

namespace {

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("Null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return json::isInteger(value) ? QStringLiteral("int") : QStringLiteral("double");
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Array:
        return QStringLiteral("List<dynamic>");
    case QJsonValue::Object:
        return QStringLiteral("Map<String, dynamic>");
    }
    return QString();
}

[[noreturn]] void castFailure(const QJsonValue &value, const QString &expected)
{
    throw TypeError(
        QStringLiteral("type '%1' is not a subtype of type '%2' in type cast").arg(jsonTypeName(value), expected));
}

} // namespace

ApiResponse ApiResponse::fromJson(const QJsonObject &json)
{
    ApiResponse envelope;
    const QJsonValue status = json.value(QStringLiteral("status"));
    if (json::isInteger(status) && status.toInteger() == 1)
        envelope.success = true;
    else if (json::isInteger(status) && status.toInteger() == 0)
        envelope.success = false;
    else
        throw FormatError(QStringLiteral("Incorrect \"status\": ") + json::textForm(status));

    const QJsonValue errors = json.value(QStringLiteral("errors"));
    if (!errors.isNull() && !errors.isUndefined()) {
        if (!errors.isArray())
            castFailure(errors, QStringLiteral("List<dynamic>?"));
        for (const QJsonValue &item : errors.toArray()) {
            if (!item.isString())
                castFailure(item, QStringLiteral("String"));
            envelope.errors << item.toString();
        }
    }

    const QJsonValue response = json.value(QStringLiteral("response"));
    envelope.response = response.isUndefined() ? QJsonValue(QJsonValue::Null) : response;
    return envelope;
}

ApiResponse ApiResponse::fromBody(const QJsonValue &body)
{
    if (!body.isObject())
        castFailure(body, QStringLiteral("Map<String, dynamic>"));
    return fromJson(body.toObject());
}

QJsonObject payloadObject(const QJsonValue &payload)
{
    if (!payload.isObject())
        castFailure(payload, QStringLiteral("Map<String, dynamic>"));
    return payload.toObject();
}

QJsonArray payloadArray(const QJsonValue &payload)
{
    if (!payload.isArray())
        castFailure(payload, QStringLiteral("List<dynamic>"));
    return payload.toArray();
}

} // namespace veln
