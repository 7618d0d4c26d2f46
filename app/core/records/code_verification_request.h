#pragma once

#include <QCborMap>
#include <QString>

namespace veln {

// Body of the code verification call: {"code": code, "email": email}, in that order.
struct CodeVerificationRequest
{
    QString code;
    QString email;

    QCborMap toJson() const
    {
        QCborMap map;
        map.insert(QStringLiteral("code"), code);
        map.insert(QStringLiteral("email"), email);
        return map;
    }
};

} // namespace veln
