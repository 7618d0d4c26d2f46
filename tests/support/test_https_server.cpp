/*
 * Serves HTTPS on the loopback address with a certificate made for this object. Each request is
 * copied into a Request, stored and passed to the handler, and the Response it returns is written
 * back on the same socket.
 */
#include "support/test_https_server.h"

#include <QHttpServerResponder>

namespace veln::test {

TestHttpsServer::TestHttpsServer()
{
    // Leaves m_port at 0, which isListening() reports as false.
    if (!m_certificates.isValid())
        return;
    sslSetup(m_certificates.serverCertificate(), m_certificates.serverKey());
    m_port = listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

bool TestHttpsServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request recorded;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: recorded.method = "GET"; break;
    case QHttpServerRequest::Method::Post: recorded.method = "POST"; break;
    case QHttpServerRequest::Method::Put: recorded.method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: recorded.method = "DELETE"; break;
    case QHttpServerRequest::Method::Patch: recorded.method = "PATCH"; break;
    default: recorded.method = "OTHER"; break;
    }
    recorded.path = request.url().path();
    recorded.query = request.url().query();
    for (const auto &[name, value] : request.headers())
        recorded.headers.insert(name.toLower(), value);
    recorded.body = request.body();
    // Stored before the handler runs, so a handler that reads requests() finds the current one
    // last.
    m_requests.append(recorded);

    const Response response = m_handler ? m_handler(recorded) : Response{404, "{}"};
    makeResponder(request, socket)
        .write(response.body, response.contentType, static_cast<QHttpServerResponder::StatusCode>(response.status));
    return true;
}

// handleRequest() returns true for each request, so there is nothing left to answer here.
void TestHttpsServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
}

} // namespace veln::test
