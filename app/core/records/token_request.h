#pragma once

#include <QCborMap>
#include <QString>

namespace veln {

// Body of the Google sign-in and token refresh calls: {"token": token}.
struct TokenRequest
{
    QString token;
    QCborMap toJson() const { return QCborMap{{QStringLiteral("token"), token}}; }
};

} // namespace veln
