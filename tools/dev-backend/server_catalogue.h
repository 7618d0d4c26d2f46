#pragma once

#include <QJsonArray>
#include <QString>

namespace veln::dev {

// The VPN servers the backend hands out: a JSON array of server records in a file. "{origin}" in a
// text value stands for the backend's own origin, so flags can point at this server.
class ServerCatalogue
{
public:
    static QString builtInPath(); // the demo catalogue bundled with the backend

    // Reads and checks every record; false (with errorString) if one is malformed.
    bool load(const QString &path);
    QString errorString() const { return m_error; }

    // The records with "{origin}" replaced; made once per origin (a catalogue may hold
    // thousands of servers, and every request for it would otherwise rebuild them all).
    QJsonArray servers(const QString &origin) const;
    // The answer to "/vpn-servers": servers(origin) in the success envelope, serialised once.
    QByteArray replyBody(const QString &origin) const;
    bool contains(qint64 serverId) const;

private:
    QJsonArray m_servers;
    QString m_error;
    mutable QString m_renderedOrigin;
    mutable QJsonArray m_rendered;
    mutable QByteArray m_replyBody;
};

} // namespace veln::dev
