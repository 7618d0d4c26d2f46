#include "records/ip_info_model.h"

#include "utils/json_reader.h"

namespace veln {

namespace {

const QString kIpAddress = QStringLiteral("YourFuckingIPAddress");
const QString kLocation = QStringLiteral("YourFuckingLocation");
const QString kHostname = QStringLiteral("YourFuckingHostname");
const QString kIsp = QStringLiteral("YourFuckingISP");
const QString kTorExit = QStringLiteral("YourFuckingTorExit");
const QString kCity = QStringLiteral("YourFuckingCity");
const QString kCountry = QStringLiteral("YourFuckingCountry");
const QString kCountryCode = QStringLiteral("YourFuckingCountryCode");

QString text(const QJsonObject &json, const QString &key)
{
    return json::optionalString(json, key).value_or(QString());
}

} // namespace

IpInfoModel IpInfoModel::fromJson(const QJsonObject &json)
{
    IpInfoModel info;
    info.ipAddress = text(json, kIpAddress);
    info.location = text(json, kLocation);
    info.hostname = text(json, kHostname);
    info.isp = text(json, kIsp);
    const QJsonValue torExit = json.value(kTorExit);
    info.isTorExit = (torExit.isNull() || torExit.isUndefined()) ? false : json::requireBool(json, kTorExit);
    info.city = text(json, kCity);
    info.country = text(json, kCountry);
    info.countryCode = text(json, kCountryCode);
    return info;
}

QCborMap IpInfoModel::toJson() const
{
    QCborMap map;
    map.insert(kIpAddress, ipAddress);
    map.insert(kLocation, location);
    map.insert(kHostname, hostname);
    map.insert(kIsp, isp);
    map.insert(kTorExit, isTorExit);
    map.insert(kCity, city);
    map.insert(kCountry, country);
    map.insert(kCountryCode, countryCode);
    return map;
}

} // namespace veln
