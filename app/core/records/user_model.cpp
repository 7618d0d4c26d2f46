#include "records/user_model.h"

#include "utils/errors.h"
#include "utils/json_reader.h"

namespace veln {

namespace {

QCborValue orNull(const std::optional<QString> &value)
{
    return value ? QCborValue(*value) : QCborValue(nullptr);
}

} // namespace

UserModel UserModel::fromJson(const QJsonObject &json)
{
    UserModel user;
    user.id = json::requireInteger(json, QStringLiteral("id"));
    user.firstName = json::optionalString(json, QStringLiteral("firstName"));
    user.lastName = json::optionalString(json, QStringLiteral("lastName"));
    user.email = json::requireString(json, QStringLiteral("email"));
    user.photo = json::optionalString(json, QStringLiteral("photo"));
    if (const auto source = json::optionalString(json, QStringLiteral("registeredBy")))
        user.registeredBy = registrationSourceFromWire(*source);
    return user;
}

QCborMap UserModel::toJson() const
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("firstName"), orNull(firstName));
    map.insert(QStringLiteral("lastName"), orNull(lastName));
    map.insert(QStringLiteral("email"), email);
    map.insert(QStringLiteral("photo"), orNull(photo));
    map.insert(QStringLiteral("registeredBy"), registeredBy ? QCborValue(wireValue(*registeredBy)) : QCborValue(nullptr));
    return map;
}

QString UserModel::fullName() const
{
    if (firstName && lastName)
        return *firstName + QLatin1Char(' ') + *lastName;
    if (firstName)
        return *firstName;
    if (lastName)
        return *lastName;
    return QStringLiteral("Unknown User");
}

} // namespace veln
