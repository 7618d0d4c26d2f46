#pragma once

#include <QCborMap>
#include <QString>

namespace veln {

// Body of the one-time code request: {"email": email}.
struct EmailRequest
{
    QString email;
    QCborMap toJson() const { return QCborMap{{QStringLiteral("email"), email}}; }
};

} // namespace veln
