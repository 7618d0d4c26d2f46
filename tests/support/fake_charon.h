#pragma once

#include "plugins/vici/vici_packet.h"

#include <QLocalServer>
#include <QObject>
#include <QSet>

#include <functional>

class QLocalSocket;

namespace veln::test {

// A scripted charon on a VICI socket. Event registrations are confirmed and remembered per
// client; every command goes to `script`, whose answer (whole segments) is written back to the
// client that asked. An empty answer leaves the command pending: answerPending() sends it later.
class FakeCharon : public QObject
{
public:
    using Script = std::function<QByteArray(const ViciPacket &)>;

    explicit FakeCharon(const QString &path);

    // Sends the event to every client registered for it.
    void emitEvent(const QByteArray &name, const ViciMessage &message);
    // Answers the oldest command that the script left pending.
    void answerPending(const ViciMessage &answer);
    void closeAll();

    static QByteArray answer(const ViciMessage &message);

    Script script;
    QSet<QByteArray> unknownEvents; // registrations answered with EVENT_UNKNOWN
    QList<ViciPacket> commands;
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Client
    {
        QLocalSocket *socket = nullptr;
        ViciPacketReader reader;
        QSet<QByteArray> events;
    };
    void onReadyRead(Client *client);

    QLocalServer m_server;
    QList<std::shared_ptr<Client>> m_clients;
    QList<QLocalSocket *> m_pending;
};

} // namespace veln::test
