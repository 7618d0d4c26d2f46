#pragma once

#include "records/registration_source.h"

#include <QCborMap>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace veln {

// The signed-in user, as the backend sends it and as the preferences cache keeps it.
struct UserModel
{
    qint64 id = 0;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    QString email;
    std::optional<QString> photo;
    std::optional<RegistrationSource> registeredBy;

    // Throws TypeError for a missing/mistyped required key or a mistyped optional one.
    static UserModel fromJson(const QJsonObject &json);
    // Keys in the order id, firstName, lastName, email, photo, registeredBy; nulls written as null.
    QCborMap toJson() const;

    QString fullName() const;

    bool operator==(const UserModel &) const = default;
};

} // namespace veln
