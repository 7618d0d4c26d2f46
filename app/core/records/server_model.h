#pragma once

#include <QCborMap>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace veln {

// One VPN server of the server list.
// Its EAP credential travels from the backend to the VPN facility and to the keychain only:
// never to the console or a plain file.
struct ServerModel
{
    qint64 id = 0;
    QString name;
    QString flag;
    QString country;
    QString serverAddress;
    QString username;
    QString password;
    bool status = false;
    std::optional<QString> ipAddress;

    // Throws TypeError for a missing/mistyped required key, FormatError for a bad "status".
    static ServerModel fromJson(const QJsonObject &json);
    // Keys in the order id, name, flag, country, server_address, username, password, status, ipAddress.
    QCborMap toJson() const;
    // The same text as json::compact(toJson()), appended to `out`, optionally without "password"
    // (the catalogue cache): thousands of records go into one buffer without a map each.
    void appendJson(QByteArray &out, bool withPassword = true) const;

    bool operator==(const ServerModel &) const = default;
};

} // namespace veln
