#include "records/server_model.h"

#include "utils/errors.h"
#include "utils/json_reader.h"
#include "utils/ordered_json.h"

namespace veln {

ServerModel ServerModel::fromJson(const QJsonObject &json)
{
    ServerModel server;
    server.id = json::requireInteger(json, QStringLiteral("id"));
    server.name = json::requireString(json, QStringLiteral("name"));
    server.flag = json::requireString(json, QStringLiteral("flag"));
    server.country = json::requireString(json, QStringLiteral("country"));
    server.serverAddress = json::requireString(json, QStringLiteral("server_address"));
    server.username = json::requireString(json, QStringLiteral("username"));
    server.password = json::requireString(json, QStringLiteral("password"));
    const QJsonValue status = json.value(QStringLiteral("status"));
    if (!json::isInteger(status) || (status.toInteger() != 0 && status.toInteger() != 1))
        throw FormatError(QStringLiteral("Incorrect \"status\" in Server: ") + json::textForm(status));
    server.status = status.toInteger() == 1;
    server.ipAddress = json::optionalString(json, QStringLiteral("ipAddress"));
    return server;
}

QCborMap ServerModel::toJson() const
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("flag"), flag);
    map.insert(QStringLiteral("country"), country);
    map.insert(QStringLiteral("server_address"), serverAddress);
    map.insert(QStringLiteral("username"), username);
    map.insert(QStringLiteral("password"), password);
    map.insert(QStringLiteral("status"), status ? 1 : 0);
    map.insert(QStringLiteral("ipAddress"), ipAddress ? QCborValue(*ipAddress) : QCborValue(nullptr));
    return map;
}

void ServerModel::appendJson(QByteArray &out, bool withPassword) const
{
    const auto key = [&out](const char *name) {
        out += out.endsWith('{') ? "\"" : ",\"";
        out += name;
        out += "\":";
    };
    out += '{';
    key("id");
    out += QByteArray::number(id);
    key("name");
    json::appendString(out, name);
    key("flag");
    json::appendString(out, flag);
    key("country");
    json::appendString(out, country);
    key("server_address");
    json::appendString(out, serverAddress);
    key("username");
    json::appendString(out, username);
    if (withPassword) {
        key("password");
        json::appendString(out, password);
    }
    key("status");
    out += status ? '1' : '0';
    key("ipAddress");
    if (ipAddress)
        json::appendString(out, *ipAddress);
    else
        out += "null";
    out += '}';
}

} // namespace veln
