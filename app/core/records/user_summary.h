#pragma once

#include "records/user_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// What the account view shows of the signed-in user. fullName already applies the rule for a
// user without a name, so no screen repeats it.
struct UserSummary
{
    Q_GADGET
    QML_VALUE_TYPE(userSummary)
    Q_PROPERTY(bool isValid MEMBER isValid CONSTANT)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString fullName MEMBER fullName CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(QString photo MEMBER photo CONSTANT)

public:
    bool isValid = false;
    qint64 id = 0;
    QString fullName;
    QString email;
    QString photo; // empty when the user has none

    static UserSummary of(const UserModel &user)
    {
        return {true, user.id, user.fullName(), user.email, user.photo.value_or(QString())};
    }

    bool operator==(const UserSummary &) const = default;
};

} // namespace veln
