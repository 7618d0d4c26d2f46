#pragma once

#include <QCborMap>
#include <QJsonObject>
#include <QString>

namespace veln {

// Public IP information of the current connection, in the IP service's own reply format.
struct IpInfoModel
{
    QString ipAddress;
    QString location;
    QString hostname;
    QString isp;
    bool isTorExit = false;
    QString city;
    QString country;
    QString countryCode;

    // Absent or null values read as "" (false for isTorExit); a present value of the wrong
    // type throws TypeError.
    static IpInfoModel fromJson(const QJsonObject &json);
    // The same keys, in the service's order.
    QCborMap toJson() const;

    bool operator==(const IpInfoModel &) const = default;
};

} // namespace veln
