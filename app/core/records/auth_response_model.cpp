#include "records/auth_response_model.h"

#include "utils/errors.h"

namespace veln {

AuthResponseModel AuthResponseModel::fromJson(const QJsonObject &json)
{
    const QJsonValue user = json.value(QStringLiteral("userDto"));
    if (!user.isObject())
        throw TypeError(
            QStringLiteral("type '%1' is not a subtype of type 'Map<String, dynamic>' in type cast (key \"userDto\")")
                .arg(user.isNull() || user.isUndefined() ? QStringLiteral("Null") : QStringLiteral("non-object")));
    return AuthResponseModel{SessionModel::fromJson(json), UserModel::fromJson(user.toObject())};
}

} // namespace veln
