/*
 * Declares an HTTPS test server whose constructor makes the certificates and starts listening. A
 * test checks isListening(), sets a handler, gives caPath() to its client as the trusted CA, sends
 * requests to url() and then reads requests(). Without a handler the answer is a 404 with an empty
 * JSON object.
 */
#pragma once

#include "support/test_certificates.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QList>
#include <QUrl>

#include <functional>

namespace veln::test {

// A real HTTPS server on 127.0.0.1 for tests: records every request and answers with
// whatever the test's handler returns.
class TestHttpsServer : public QAbstractHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QString query;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    using Handler = std::function<Response(const Request &)>;

    TestHttpsServer();

    // The port stays 0 when the certificates could not be made or listen() failed.
    bool isListening() const { return m_port != 0; }
    QUrl url(const QString &path = QString()) const;
    QString caPath() const { return m_certificates.caPath(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request> &requests() const { return m_requests; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    TestCertificates m_certificates;
    Handler m_handler;
    // Grows for the life of the server; nothing here clears it.
    QList<Request> m_requests;
    quint16 m_port = 0;
};

} // namespace veln::test
