#include "support/fake_charon.h"

#include <QLocalSocket>

namespace veln::test {

FakeCharon::FakeCharon(const QString &path)
{
    QLocalServer::removeServer(path);
    m_server.listen(path);
    QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            auto client = std::make_shared<Client>();
            client->socket = socket;
            m_clients.append(client);
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, c = client.get()] { onReadyRead(c); });
        }
    });
}

void FakeCharon::onReadyRead(Client *client)
{
    client->reader.feed(client->socket->readAll());
    while (client->reader.hasPacket()) {
        const ViciPacket packet = client->reader.take();
        if (packet.type == ViciPacket::EventRegister && unknownEvents.contains(packet.name)) {
            client->socket->write(ViciPacket{ViciPacket::EventUnknown, {}, {}}.encode());
            continue;
        }
        if (packet.type == ViciPacket::EventRegister || packet.type == ViciPacket::EventUnregister) {
            if (packet.type == ViciPacket::EventRegister)
                client->events.insert(packet.name);
            else
                client->events.remove(packet.name);
            client->socket->write(ViciPacket{ViciPacket::EventConfirm, {}, {}}.encode());
            continue;
        }
        commands << packet;
        const QByteArray reply = script ? script(packet) : QByteArray();
        if (reply.isEmpty())
            m_pending << client->socket;
        else
            client->socket->write(reply);
    }
}

void FakeCharon::emitEvent(const QByteArray &name, const ViciMessage &message)
{
    for (const auto &client : m_clients) {
        if (client->events.contains(name))
            client->socket->write(ViciPacket{ViciPacket::Event, name, message}.encode());
    }
}

void FakeCharon::answerPending(const ViciMessage &message)
{
    if (!m_pending.isEmpty())
        m_pending.takeFirst()->write(answer(message));
}

void FakeCharon::closeAll()
{
    for (const auto &client : m_clients)
        client->socket->disconnectFromServer();
}

QByteArray FakeCharon::answer(const ViciMessage &message)
{
    return ViciPacket{ViciPacket::CommandResponse, {}, message}.encode();
}

} // namespace veln::test
