#include "support/net/test_https_server.h"

#include "support/net/test_certificates.h"
#include "dev_reply.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <stdexcept>

namespace veln::test {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace

QJsonValue TestRequest::json() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

TestResponse TestResponse::json(const QJsonValue &value, int status)
{
    TestResponse response;
    response.status = status;
    response.body = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return response;
}

TestResponse TestResponse::redirect(const QUrl &location)
{
    TestResponse response;
    response.status = 302;
    response.contentType = "text/plain";
    response.headers.append({"Location", location.toEncoded()});
    return response;
}

TestResponse TestResponse::dropConnection()
{
    TestResponse response;
    response.status = -1;
    return response;
}

TestHttpsServer::TestHttpsServer(QObject *parent) : QObject(parent)
{
    const TestCertificates &certificates = TestCertificates::instance();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readFile(certificates.serverCertificatePath)));
    tls.setPrivateKey(QSslKey(readFile(certificates.serverKeyPath), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the server does not ask clients for certificates
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            serve(qobject_cast<QSslSocket *>(m_server.nextPendingConnection()));
    });
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

TestHttpsServer::~TestHttpsServer()
{
    // Sockets report their disconnection while being deleted; that must not reach members that
    // are already gone, so they go first, unheard.
    for (QSslSocket *socket : findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        delete socket;
    }
}

QUrl TestHttpsServer::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()));
}

QString TestHttpsServer::caCertificatePath()
{
    return TestCertificates::instance().caCertificatePath;
}

void TestHttpsServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void TestHttpsServer::route(const QByteArray &method, const QString &path,
                            std::function<TestResponse(const TestRequest &)> handler)
{
    route(method, path, Handler([handler](const TestRequest &request, Responder respond) { respond(handler(request)); }));
}

int TestHttpsServer::requestCount(const QString &path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(), [&](const TestRequest &r) { return r.path == path; }));
}

void TestHttpsServer::serve(QSslSocket *socket)
{
    if (!socket)
        return;
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequests(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0)
        readRequests(socket);
}

void TestHttpsServer::readRequests(QSslSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        TestRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        m_requests.append(request);
        Q_EMIT requestReceived(request.path);
        QPointer<QSslSocket> target_socket(socket);
        Responder respond = [target_socket](TestResponse response) {
            if (!target_socket)
                return;
            if (response.status < 0) {
                target_socket->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                             + dev::httpReasonPhrase(response.status) + "\r\n";
            out += "Content-Type: " + response.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            for (const auto &header : response.headers)
                out += header.first + ": " + header.second + "\r\n";
            out += "\r\n" + response.body;
            target_socket->write(out);
        };
        const auto handler = m_routes.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        if (handler == m_routes.constEnd())
            respond(TestResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404));
        else
            (*handler)(request, respond);
    }
}

} // namespace veln::test
