// The HTTP client against real TLS on loopback: base URL, headers, decoding, status validation,
// error kinds, the connect time-out and the interceptor chain.
#include "support/net/test_client_options.h"
#include "config/tls_configuration.h"
#include "services/network/http_client.h"
#include "support/await.h"
#include "support/net/test_https_server.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

HttpError failureOf(HttpClient &client, HttpRequest request)
{
    try {
        await(client.send(std::move(request)));
    } catch (const HttpError &error) {
        return error;
    }
    throw std::runtime_error("the request did not fail");
}

HttpRequest get(const QString &path, QVariantMap extra = {})
{
    HttpRequest request;
    request.path = path;
    request.extra = std::move(extra);
    return request;
}

// Records what the chain did, and refuses or throws on request.
class ProbeInterceptor : public Interceptor
{
public:
    enum class Mode { Pass, Refuse, Fail };
    Mode mode = Mode::Pass;
    QStringList *trace = nullptr;
    QString name;

    QCoro::Task<Decision> onRequest(HttpRequest request) override
    {
        *trace << name + QStringLiteral(".onRequest");
        if (mode == Mode::Refuse)
            co_return HttpError(HttpErrorKind::Cancel, QStringLiteral("refused by ") + name, request);
        if (mode == Mode::Fail)
            throw std::runtime_error("hook broke");
        request.setHeader("X-Probe", name.toUtf8());
        co_return request;
    }
    QCoro::Task<void> onError(HttpError error) override
    {
        *trace << name + QStringLiteral(".onError ") + QString::number(error.statusCode());
        co_return;
    }
};

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relativeAndAbsoluteUrlsCarryTheJsonHeaders()
    {
        TestHttpsServer backend;
        TestHttpsServer other;
        backend.route("GET", "/backend/users/current", [](const TestRequest &) {
            return TestResponse::json(QJsonObject{{"ok", true}});
        });
        other.route("GET", "/json", [](const TestRequest &) { return TestResponse::json(QJsonObject{{"ip", "x"}}); });
        HttpClient client(testClientOptions(backend.origin()));

        const HttpResponse relative = await(client.send(get("/users/current")));
        QCOMPARE(relative.statusCode, 200);
        QCOMPARE(relative.data.toObject().value("ok"), QJsonValue(true));
        const HttpResponse absolute = await(client.send(get(other.origin().toString() + "/json")));
        QCOMPARE(absolute.data.toObject().value("ip"), QJsonValue("x"));

        for (const TestRequest &request : backend.requests() + other.requests()) {
            QCOMPARE(request.header("accept"), QByteArray("application/json"));
            QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        }
        QCOMPARE(backend.requestCount("/backend/users/current"), 1);
        QCOMPARE(other.requestCount("/json"), 1);
    }

    void queryAndBodyAreSent()
    {
        TestHttpsServer backend;
        backend.route("POST", "/backend/echo", [](const TestRequest &request) {
            return TestResponse::json(
                QJsonObject{{"query", request.query.toString()}, {"body", QString::fromUtf8(request.body)}});
        });
        HttpClient client(testClientOptions(backend.origin()));
        QUrlQuery query;
        query.addQueryItem("connectedAt", "1000");
        const HttpResponse reply = await(client.post("/echo", QByteArray(R"({"a":1})"), {}, query));
        QCOMPARE(reply.data.toObject().value("query").toString(), QStringLiteral("connectedAt=1000"));
        QCOMPARE(reply.data.toObject().value("body").toString(), QStringLiteral(R"({"a":1})"));
    }

    void nonJsonBodyIsText()
    {
        TestHttpsServer backend;
        backend.route("GET", "/backend/page", [](const TestRequest &) {
            TestResponse response;
            response.contentType = "text/html; charset=utf-8";
            response.body = "<html>maintenance</html>";
            return response;
        });
        HttpClient client(testClientOptions(backend.origin()));
        QCOMPARE(await(client.send(get("/page"))).data, QJsonValue(QStringLiteral("<html>maintenance</html>")));
    }

    void statusOutsideSuccessIsABadResponse_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
    }

    void statusOutsideSuccessIsABadResponse()
    {
        QFETCH(int, status);
        TestHttpsServer backend;
        backend.route("GET", "/backend/x", [status](const TestRequest &) {
            return TestResponse::json(QJsonObject{{"status", 0}, {"errors", QJsonArray{"no"}}}, status);
        });
        HttpClient client(testClientOptions(backend.origin()));
        const HttpError error = failureOf(client, get("/x"));
        QCOMPARE(error.kind(), HttpErrorKind::BadResponse);
        QCOMPARE(error.statusCode(), status);
        QVERIFY(error.response());
        QCOMPARE(error.response()->data.toObject().value("errors").toArray().first().toString(), QStringLiteral("no"));
    }

    void malformedJsonOnSuccessFails()
    {
        TestHttpsServer backend;
        backend.route("GET", "/backend/x", [](const TestRequest &) {
            TestResponse response;
            response.body = "{\"status\":";
            return response;
        });
        HttpClient client(testClientOptions(backend.origin()));
        const HttpError error = failureOf(client, get("/x"));
        QCOMPARE(error.kind(), HttpErrorKind::Unknown);
    }

    void refusedConnectionIsAConnectionError()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        HttpClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/backend").arg(port));
        HttpClient client(options);
        QCOMPARE(failureOf(client, get("/x")).kind(), HttpErrorKind::ConnectionError);
    }

    void untrustedCertificateIsRefused()
    {
        TestHttpsServer backend;
        backend.route("GET", "/backend/x", [](const TestRequest &) { return TestResponse::json(QJsonObject{}); });
        HttpClientOptions options = testClientOptions(backend.origin());
        options.extraCaCertificates.clear(); // only the system's CAs: the test CA is not among them
        HttpClient client(options);
        QCOMPARE(failureOf(client, get("/x")).kind(), HttpErrorKind::ConnectionError);
        QCOMPARE(backend.requestCount("/backend/x"), 0);
    }

    void listenerThatNeverAnswersTimesOut()
    {
        // The kernel completes the TCP handshake into the backlog, but nobody ever accepts, so
        // the TLS handshake never completes.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        silent.pauseAccepting();
        HttpClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/backend").arg(silent.serverPort()));
        options.connectTimeout = std::chrono::milliseconds(200);
        HttpClient client(options);
        const HttpError error = failureOf(client, get("/x"));
        QCOMPARE(error.kind(), HttpErrorKind::ConnectionTimeout);
    }

    void slowReplyAfterConnectingIsWaitedFor()
    {
        TestHttpsServer backend;
        backend.route("GET", "/backend/slow",
                      TestHttpsServer::Handler([](const TestRequest &, TestHttpsServer::Responder respond) {
                          // Answers well after the connect time-out has passed.
                          QTimer::singleShot(800, [respond] {
                              respond(TestResponse::json(QJsonObject{{"late", true}}));
                          });
                      }));
        HttpClientOptions options = testClientOptions(backend.origin());
        options.connectTimeout = std::chrono::milliseconds(100);
        HttpClient client(options);
        QCOMPARE(await(client.send(get("/slow"))).data.toObject().value("late"), QJsonValue(true));
        // A second request on the now idle, kept-alive connection is waited for just the same.
        QCOMPARE(await(client.send(get("/slow"))).data.toObject().value("late"), QJsonValue(true));
    }

    void clientDestroyedInFlightCancelsTheRequest()
    {
        TestHttpsServer backend;
        backend.route("GET", "/backend/never",
                      TestHttpsServer::Handler([](const TestRequest &, TestHttpsServer::Responder) {
                          // Never answers.
                      }));
        auto client = std::make_unique<HttpClient>(testClientOptions(backend.origin()));
        QStringList trace;
        auto probe = std::make_unique<ProbeInterceptor>();
        probe->trace = &trace;
        probe->name = QStringLiteral("probe");
        client->addInterceptor(std::move(probe));
        auto task = client->send(get("/never"));
        QTRY_COMPARE(backend.requestCount("/backend/never"), 1);
        client.reset();
        try {
            await(std::move(task), 10000);
            QFAIL("the request did not fail");
        } catch (const HttpError &error) {
            QCOMPARE(error.kind(), HttpErrorKind::Cancel);
        }
        // The interceptors went with the client.
        QCOMPARE(trace, QStringList{"probe.onRequest"});
    }

    void interceptorsRunInOrderAndSeeErrors()
    {
        TestHttpsServer backend;
        backend.route("GET", "/backend/forbidden", [](const TestRequest &request) {
            return TestResponse::json(QJsonObject{{"probe", QString::fromUtf8(request.header("x-probe"))}}, 403);
        });
        HttpClient client(testClientOptions(backend.origin()));
        QStringList trace;
        for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
            auto probe = std::make_unique<ProbeInterceptor>();
            probe->trace = &trace;
            probe->name = name;
            client.addInterceptor(std::move(probe));
        }
        const HttpError error = failureOf(client, get("/forbidden"));
        QCOMPARE(error.statusCode(), 403);
        // The request went out as changed by the hooks (the second one's value replaced the first's).
        QCOMPARE(error.response()->data.toObject().value("probe").toString(), QStringLiteral("second"));
        QCOMPARE(trace, (QStringList{"first.onRequest", "second.onRequest", "first.onError 403", "second.onError 403"}));
    }

    void refusalGoesStraightToTheCaller()
    {
        TestHttpsServer backend;
        HttpClient client(testClientOptions(backend.origin()));
        QStringList trace;
        auto refusing = std::make_unique<ProbeInterceptor>();
        refusing->trace = &trace;
        refusing->name = QStringLiteral("gate");
        refusing->mode = ProbeInterceptor::Mode::Refuse;
        client.addInterceptor(std::move(refusing));
        const HttpError error = failureOf(client, get("/x"));
        QCOMPARE(error.kind(), HttpErrorKind::Cancel);
        QCOMPARE(error.text(), QStringLiteral("refused by gate"));
        QCOMPARE(trace, QStringList{"gate.onRequest"});
        QVERIFY(backend.requests().isEmpty());
    }

    void failingHookEndsTheRequestAsAFailure()
    {
        TestHttpsServer backend;
        HttpClient client(testClientOptions(backend.origin()));
        QStringList trace;
        auto broken = std::make_unique<ProbeInterceptor>();
        broken->trace = &trace;
        broken->name = QStringLiteral("broken");
        broken->mode = ProbeInterceptor::Mode::Fail;
        client.addInterceptor(std::move(broken));
        const HttpError error = failureOf(client, get("/x"));
        QCOMPARE(error.kind(), HttpErrorKind::Unknown);
        QCOMPARE(error.text(), QStringLiteral("hook broke"));
        QVERIFY(backend.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
