#pragma once

#include <QObject>
#include <QTcpServer>

namespace veln::test {

// A TCP server on 127.0.0.1 that only counts the connections made to it: a test points an
// address at it where nothing may ever be fetched (an image named in outside text).
class ConnectionTrap : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionTrap(QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

} // namespace veln::test
