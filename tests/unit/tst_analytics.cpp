#include "config/tls_configuration.h"
#include "plugins/https_analytics_backend.h"
#include "services/analytics/event.h"
#include "services/analytics/macos_analytics_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/log_capture.h"
#include "support/net/test_https_server.h"
#include "utils/log_console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

using namespace veln;
using veln::test::await;

namespace {

ServerModel germany()
{
    ServerModel s;
    s.id = 12;
    s.name = QStringLiteral("Frankfurt");
    s.country = QStringLiteral("Germany");
    s.serverAddress = QStringLiteral("de.vpn.example");
    s.password = QStringLiteral("eap-secret");
    return s;
}

QUrl at(const test::TestHttpsServer &server, const QString &path)
{
    QUrl url = server.origin();
    url.setPath(path);
    return url;
}

std::function<QSslConfiguration()> trustingTestCa()
{
    return [] { return tlsConfiguration(QStringList{test::TestHttpsServer::caCertificatePath()}); };
}

// Every request to the collector and the crash endpoint answers `status`.
void answerAll(test::TestHttpsServer &server, int status)
{
    for (const QString &path : {QStringLiteral("/mp/collect"), QStringLiteral("/api/1/envelope/")})
        server.route("POST", path, std::function<test::TestResponse(const test::TestRequest &)>(
                                       [status](const test::TestRequest &) { return test::TestResponse{status, "application/json", "{}", {}}; }));
}

AppConfig::Analytics collectorOptions(const test::TestHttpsServer &server)
{
    AppConfig::Analytics options;
    options.measurementUrl = at(server, QStringLiteral("/mp/collect"));
    options.measurementId = QStringLiteral("G-TEST");
    options.apiSecret = QStringLiteral("api-secret-value");
    options.crashEnvelopeUrl = at(server, QStringLiteral("/api/1/envelope/"));
    options.crashPublicKey = QStringLiteral("public-key");
    return options;
}

} // namespace

class TestAnalytics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventTextForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("connect") << ConnectToVpnEvent(germany()).toString() << QStringLiteral("connect_to_vpn");
        QTest::newRow("disconnect") << DisconnectFromVpnEvent(germany(), true).toString() << QStringLiteral("disconnect_from_vpn");
        QTest::newRow("share") << ShareInviteLinkPressedEvent().toString() << QStringLiteral("share_invite_link_pressed");
    }
    void eventTextForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        static const QHash<QString, QString> expected{
            {QStringLiteral("connect_to_vpn"),
             QStringLiteral("connect_to_vpn: {id: 12, server_country: Germany, server_name: Frankfurt, server_address: de.vpn.example}")},
            {QStringLiteral("disconnect_from_vpn"),
             QStringLiteral("disconnect_from_vpn: {server_id: 12, server_country: Germany, server_name: Frankfurt, "
                            "server_address: de.vpn.example, user_requested: true}")},
            {QStringLiteral("share_invite_link_pressed"), QStringLiteral("share_invite_link_pressed: {}")},
        };
        QCOMPARE(text, expected.value(name));
    }

    void userRequestedTravelsAsText()
    {
        const EventParameters parameters = DisconnectFromVpnEvent(germany(), false).toMap();
        QCOMPARE(parameters.last().first, QStringLiteral("user_requested"));
        QCOMPARE(parameters.last().second.typeId(), QMetaType::QString);
        QCOMPARE(parameters.last().second.toString(), QStringLiteral("false"));
        QCOMPARE(parameters.first().second.typeId(), QMetaType::LongLong);
    }

    void serviceLogsThenHandsOver()
    {
        test::FakeAnalyticsBackend backend;
        MacOSAnalyticsService service(backend);
        test::LogCapture logs;
        await(service.init());
        await(service.logEvent(ConnectToVpnEvent(germany())));
        await(service.logError(QStringLiteral("Failed to refresh session"), QStringLiteral("HttpError: timeout"), QString()));
        QCOMPARE(logs.lines(),
                 (QStringList{QStringLiteral("MacOSAnalyticsService: Logging event: connect_to_vpn: {id: 12, server_country: "
                                             "Germany, server_name: Frankfurt, server_address: de.vpn.example}"),
                              QStringLiteral("MacOSAnalyticsService: Logging error: Failed to refresh session, HttpError: timeout")}));
        QCOMPARE(backend.events.size(), 2);
        QCOMPARE(backend.events[1].name, QStringLiteral("app_error"));
        QCOMPARE(backend.events[1].parameters,
                 (EventParameters{{QStringLiteral("message"), QStringLiteral("Failed to refresh session")},
                                  {QStringLiteral("error"), QStringLiteral("HttpError: timeout")}}));
        QCOMPARE(backend.errors.size(), 1);
        QCOMPARE(backend.errors[0].reason, QStringLiteral("Failed to refresh session"));
        QCOMPARE(backend.errors[0].fatal, false);
    }

    void failedSendReachesTheCaller()
    {
        test::FakeAnalyticsBackend backend;
        backend.failEvents = true;
        MacOSAnalyticsService service(backend);
        QVERIFY_THROWS_EXCEPTION(VelnError, await(service.logEvent(ShareInviteLinkPressedEvent())));
    }

    void eventsReachTheCollectorInMeasurementProtocolForm()
    {
        test::TestHttpsServer server;
        answerAll(server, 204);
        HttpsAnalyticsBackend backend(collectorOptions(server), trustingTestCa());
        backend.setClientId(QStringLiteral("install-1"));
        await(backend.initialise());
        await(backend.logEvent(QStringLiteral("connect_to_vpn"), ConnectToVpnEvent(germany()).toMap()));

        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/mp/collect"));
        const QUrlQuery query = request.query;
        QCOMPARE(query.queryItemValue(QStringLiteral("measurement_id")), QStringLiteral("G-TEST"));
        QCOMPARE(query.queryItemValue(QStringLiteral("api_secret")), QStringLiteral("api-secret-value"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value(QStringLiteral("client_id")).toString(), QStringLiteral("install-1"));
        const QJsonObject event = body.value(QStringLiteral("events")).toArray().first().toObject();
        QCOMPARE(event.value(QStringLiteral("name")).toString(), QStringLiteral("connect_to_vpn"));
        const QJsonObject params = event.value(QStringLiteral("params")).toObject();
        QCOMPARE(params.value(QStringLiteral("id")).toInteger(), 12);
        QCOMPARE(params.value(QStringLiteral("server_country")).toString(), QStringLiteral("Germany"));
        QVERIFY(!request.body.contains("eap-secret"));
    }

    void errorsReachTheCrashEndpointAsAnEnvelope()
    {
        test::TestHttpsServer server;
        answerAll(server, 200);
        HttpsAnalyticsBackend backend(collectorOptions(server), trustingTestCa());
        await(backend.recordError(QStringLiteral("Failed to refresh token"), QString(), QStringLiteral("Failed to refresh session"), false));

        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/api/1/envelope/"));
        QVERIFY(request.header("x-sentry-auth").contains("sentry_key=public-key"));
        const QList<QByteArray> lines = request.body.split('\n');
        QVERIFY(lines.size() >= 3);
        const QJsonObject header = QJsonDocument::fromJson(lines[0]).object();
        const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
        const QJsonObject event = QJsonDocument::fromJson(lines[2]).object();
        QCOMPARE(item.value(QStringLiteral("type")).toString(), QStringLiteral("event"));
        QCOMPARE(event.value(QStringLiteral("event_id")), header.value(QStringLiteral("event_id")));
        QCOMPARE(event.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
        QCOMPARE(event.value(QStringLiteral("message")).toObject().value(QStringLiteral("formatted")).toString(),
                 QStringLiteral("Failed to refresh session"));
        // No trace was given, so the current one is attached.
        QVERIFY(!event.value(QStringLiteral("extra")).toObject().value(QStringLiteral("stack_trace")).toString().isEmpty());
    }

    void unconfiguredServicesSendNothing()
    {
        HttpsAnalyticsBackend backend(AppConfig::Analytics{}, [] { return tlsConfiguration(QStringList()); });
        await(backend.initialise());
        await(backend.logEvent(QStringLiteral("connect_to_vpn"), {}));
        await(backend.recordError(QStringLiteral("e"), QString(), QStringLiteral("r"), false));
    }

    void rejectedNamesAndRefusedPostsFail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("name with a dash") << QStringLiteral("connect-to-vpn") << 204;
        QTest::newRow("name too long") << QString(41, QLatin1Char('a')) << 204;
        QTest::newRow("collector refuses") << QStringLiteral("connect_to_vpn") << 400;
    }
    void rejectedNamesAndRefusedPostsFail()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        test::TestHttpsServer server;
        answerAll(server, status);
        HttpsAnalyticsBackend backend(collectorOptions(server), trustingTestCa());
        test::LogCapture logs;
        QVERIFY_THROWS_EXCEPTION(VelnError, await(backend.logEvent(name, {})));
        for (const QString &line : logs.lines())
            QVERIFY2(!line.contains(QStringLiteral("api-secret-value")), qPrintable(line));
    }

    void untrustedCollectorIsRefused()
    {
        // The collector's CA is not configured: TLS verification must fail the send.
        test::TestHttpsServer server;
        answerAll(server, 204);
        HttpsAnalyticsBackend backend(collectorOptions(server), [] { return tlsConfiguration(QStringList()); });
        QVERIFY_THROWS_EXCEPTION(VelnError, await(backend.logEvent(QStringLiteral("connect_to_vpn"), {})));
        QVERIFY(server.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
