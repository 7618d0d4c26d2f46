#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace veln::test {

struct TestRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QJsonValue json() const;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct TestResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static TestResponse json(const QJsonValue &value, int status = 200);
    static TestResponse redirect(const QUrl &location);
    // Closes the connection without writing a byte of reply.
    static TestResponse dropConnection();
};

// A small HTTP/1.1 server on real TLS (QSslServer) on 127.0.0.1, certified by the test CA.
// Handlers may answer at once or keep the responder and answer later (slow replies).
// Unknown routes answer 404. Keeps every request it received.
class TestHttpsServer : public QObject
{
    Q_OBJECT

public:
    using Responder = std::function<void(TestResponse)>;
    using Handler = std::function<void(const TestRequest &, Responder)>;

    explicit TestHttpsServer(QObject *parent = nullptr);
    ~TestHttpsServer() override;

    QUrl origin() const;
    static QString caCertificatePath();

    void route(const QByteArray &method, const QString &path, Handler handler);
    void route(const QByteArray &method, const QString &path, std::function<TestResponse(const TestRequest &)> handler);

    const QList<TestRequest> &requests() const { return m_requests; }
    int requestCount(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    void serve(QSslSocket *socket);
    void readRequests(QSslSocket *socket);

    QSslServer m_server;
    QHash<QString, Handler> m_routes;
    QList<TestRequest> m_requests;
    QHash<QSslSocket *, QByteArray> m_buffers;
};

} // namespace veln::test
