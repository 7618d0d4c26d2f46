#pragma once

#include "records/server_model.h"
#include "services/vpn_status.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace veln {

class Translator;

// What the commands print: the stable JSON documents for scripts (documented in
// docs/command-line.md; fields are only ever added) and the lines for a person, in the
// translator's current language. Every text ends in a line break.
class CommandOutput
{
public:
    struct Status
    {
        VpnStatus status = VpnStatus::Disconnected;
        bool signedIn = false;
        std::optional<ServerModel> server;       // the chosen one
        std::optional<QDateTime> connectedSince; // while connected
    };

    // {"status":"connected","signedIn":true,"server":{"id":..,"name":..,"country":..},
    //  "connectedSince":"2027-01-01T21:00:00Z"}; server and connectedSince may be null.
    static QString statusJson(const Status &status);
    static QString statusText(const Status &status, const Translator &translator);
    // [{"id":..,"name":..,"country":..}, ...] in the catalogue's order.
    static QString serversJson(const QList<ServerModel> &servers);
    // One line per server: id, name, country; the chosen one marked with "*".
    static QString serversText(const QList<ServerModel> &servers, std::optional<qint64> chosenId);

    // The server that `nameOrId` names: an id, else a name in any letter case; nothing when
    // none matches.
    static std::optional<ServerModel> findServer(const QList<ServerModel> &servers, const QString &nameOrId);

    // "connected", "connecting", "disconnecting", "disconnected".
    static QString statusName(VpnStatus status);
};

} // namespace veln
