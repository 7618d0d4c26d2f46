#include "support/connection_trap.h"

#include <QTcpSocket>

namespace veln::test {

ConnectionTrap::ConnectionTrap(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->close();
            socket->deleteLater();
        }
    });
}

bool ConnectionTrap::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

} // namespace veln::test
