#include "plugins/loopback_redirect_receiver.h"

#include <QTcpSocket>

namespace veln {

namespace {

constexpr qsizetype kMaxRequestBytes = 16 * 1024;

QByteArray page(int status, const QByteArray &reason, const QByteArray &text)
{
    const QByteArray body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Veln VPN</title></head>"
                            "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\"><p>"
                            + text + "</p></body></html>";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
           + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
             "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

LoopbackRedirectReceiver::LoopbackRedirectReceiver(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            serve(m_server.nextPendingConnection());
    });
}

LoopbackRedirectReceiver::~LoopbackRedirectReceiver()
{
    // Open browser connections end with the receiver, without calling back into it.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        delete socket;
    }
}

bool LoopbackRedirectReceiver::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackRedirectReceiver::redirectUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void LoopbackRedirectReceiver::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        if (!socket->canReadLine())
            return;
        const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        if (requestLine.value(0) != "GET" || target.path() != QLatin1String("/") || m_received) {
            socket->write(page(404, "Not Found", "Not found."));
        } else {
            m_received = QUrlQuery(target);
            socket->write(page(200, "OK", "You can close this window and return to Veln VPN."));
            Q_EMIT redirectReceived();
        }
        socket->disconnectFromHost();
    });
}

} // namespace veln
