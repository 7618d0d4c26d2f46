#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>

namespace veln {

// The backend's reply envelope: {"status": 1|0, "errors": [..]?, "response": any?}.
struct ApiResponse
{
    bool success = false;
    QStringList errors;
    QJsonValue response = QJsonValue(QJsonValue::Null);

    // Throws FormatError for a status other than the integer 1 or 0 (message
    // `Incorrect "status": <value>`), TypeError for "errors" that is not a list of strings.
    static ApiResponse fromJson(const QJsonObject &json);
    // The body as decoded by the client; anything but an object is a TypeError.
    static ApiResponse fromBody(const QJsonValue &body);
};

// Unwraps the envelope and hands its payload to the endpoint's converter. Does not look at `success`.
template<typename T>
T parseApiResponse(const QJsonValue &json, const std::function<T(const QJsonValue &)> &fromJson)
{
    return fromJson(ApiResponse::fromBody(json).response);
}

// Converters' casts of the untyped payload; a payload of another shape is a TypeError.
QJsonObject payloadObject(const QJsonValue &payload);
QJsonArray payloadArray(const QJsonValue &payload);

} // namespace veln
