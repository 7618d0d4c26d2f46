#include "config/tls_configuration.h"
#include "plugins/https_analytics_backend.h"
#include "plugins/json_file_key_value_store.h"
#include "plugins/measurement_protocol_rules.h"
#include "services/analytics/event.h"
#include "services/analytics/backend_analytics_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/log_capture.h"
#include "support/net/measurement_protocol_reader.h"
#include "support/net/sentry_envelope_reader.h"
#include "support/net/test_https_server.h"
#include "utils/log_console.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>
#include <QTemporaryDir>
#include <QtTest>

using namespace veln;
using veln::test::await;

// Where a failure is made in these tests: a named (exported) frame that the report must show.
[[gnu::noinline]] std::exception_ptr failInTheNetworkLayer()
{
    return std::make_exception_ptr(
        VelnError(QStringLiteral("HttpError [connectionError]: Failed to refresh token for alice@example.com")));
}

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
        server.route("POST", path,
                     std::function<test::TestResponse(const test::TestRequest &)>([status](const test::TestRequest &) {
                         return test::TestResponse{status, "application/json", "{}", {}};
                     }));
}

AppConfig::Analytics collectorOptions(const test::TestHttpsServer &server)
{
    AppConfig::Analytics options;
    options.measurementUrl = at(server, QStringLiteral("/mp/collect"));
    options.measurementId = QStringLiteral("G-TEST");
    options.apiSecret = QStringLiteral("api-secret-value");
    options.crashEnvelopeUrl = at(server, QStringLiteral("/api/1/envelope/"));
    options.crashPublicKey = QStringLiteral("public-key");
    options.environment = QStringLiteral("staging");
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
        QTest::newRow("disconnect") << DisconnectFromVpnEvent(germany(), true).toString()
                                    << QStringLiteral("disconnect_from_vpn");
        QTest::newRow("share") << ShareInviteLinkPressedEvent().toString() << QStringLiteral("share_invite_link_pressed");
    }
    void eventTextForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        static const QHash<QString, QString> expected{
            {QStringLiteral("connect_to_vpn"),
             QStringLiteral("connect_to_vpn: {id: 12, server_country: Germany, server_name: Frankfurt, server_address: "
                            "de.vpn.example}")},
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
        BackendAnalyticsService service(backend);
        test::LogCapture logs;
        await(service.init());
        await(service.logEvent(ConnectToVpnEvent(germany())));
        const std::exception_ptr failure = std::make_exception_ptr(VelnError(QStringLiteral("HttpError: timeout")));
        await(service.logError(QStringLiteral("Failed to refresh session"), failure, stackTraceOf(failure)));
        QCOMPARE(logs.lines(),
                 (QStringList{
                     QStringLiteral("BackendAnalyticsService: Logging event: connect_to_vpn: {id: 12, server_country: "
                                    "Germany, server_name: Frankfurt, server_address: de.vpn.example}"),
                     QStringLiteral(
                         "BackendAnalyticsService: Logging error: Failed to refresh session, HttpError: timeout")}));
        QCOMPARE(backend.events.size(), 2);
        QCOMPARE(backend.events[1].name, QStringLiteral("app_error"));
        QCOMPARE(backend.events[1].parameters,
                 (EventParameters{{QStringLiteral("message"), QStringLiteral("Failed to refresh session")},
                                  {QStringLiteral("error"), QStringLiteral("HttpError: timeout")}}));
        QCOMPARE(backend.errors.size(), 1);
        QCOMPARE(backend.errors[0].reason, QStringLiteral("Failed to refresh session"));
        QCOMPARE(backend.errors[0].type, QStringLiteral("veln::VelnError"));
        QCOMPARE(backend.errors[0].value, QStringLiteral("HttpError: timeout"));
        QCOMPARE(backend.errors[0].fatal, false);
        QCOMPARE(backend.errors[0].handled, true);
        QVERIFY(!backend.errors[0].stackTrace.isEmpty());
    }

    void failedSendReachesTheCaller()
    {
        test::FakeAnalyticsBackend backend;
        backend.failEvents = true;
        BackendAnalyticsService service(backend);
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

        await(backend.logEvent(QStringLiteral("app_error"),
                               {{QStringLiteral("message"), QStringLiteral("Failed to refresh session")},
                                {QStringLiteral("error"), QStringLiteral("code 123456 for bob@example.org")}}));

        QCOMPARE(server.requests().size(), 2);
        const auto &request = server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/mp/collect"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("measurement_id")), QStringLiteral("G-TEST"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("api_secret")), QStringLiteral("api-secret-value"));
        const test::MeasurementProtocolReader connect(request);
        QVERIFY2(connect.problems().isEmpty(), qPrintable(connect.problems().join(QLatin1String("; "))));
        QCOMPARE(connect.clientId(), QStringLiteral("install-1"));
        QCOMPARE(connect.events().size(), 1);
        const auto &event = connect.events().first();
        QCOMPARE(event.name, QStringLiteral("connect_to_vpn"));
        QCOMPARE(event.params.value(QStringLiteral("id")).toInteger(), 12);
        QCOMPARE(event.params.value(QStringLiteral("server_country")).toString(), QStringLiteral("Germany"));
        QVERIFY(!request.body.contains("eap-secret"));

        // Both events belong to one session of this run; the error's text leaves without the
        // e-mail address and the code.
        const test::MeasurementProtocolReader error(server.requests().at(1));
        QVERIFY2(error.problems().isEmpty(), qPrintable(error.problems().join(QLatin1String("; "))));
        QCOMPARE(error.events().first().params.value(QStringLiteral("session_id")),
                 event.params.value(QStringLiteral("session_id")));
        const QString errorText = error.events().first().params.value(QStringLiteral("error")).toString();
        QVERIFY2(!errorText.contains(QLatin1String("bob@")) && !errorText.contains(QLatin1String("123456")),
                 qPrintable(errorText));
    }

    void errorsReachTheCrashEndpointAsAnEnvelope()
    {
        test::TestHttpsServer server;
        answerAll(server, 200);
        HttpsAnalyticsBackend backend(collectorOptions(server), trustingTestCa());
        // The failure is made (and timed) here; it is reported a while later from elsewhere.
        const std::exception_ptr failure = failInTheNetworkLayer();
        QDateTime raisedAt;
        try {
            std::rethrow_exception(failure);
        } catch (const VelnError &error) {
            raisedAt = error.raisedAt();
        }
        QTest::qWait(20);
        ErrorReport report;
        report.type = errorTypeName(failure);
        report.value = errorText(failure);
        report.reason = QStringLiteral("Failed to refresh session");
        report.stackTrace = stackTraceOf(failure);
        report.occurredAt = raisedAt;
        await(backend.recordError(report));
        // Without a trace the reporter takes the current one.
        report.stackTrace = StackTrace();
        await(backend.recordError(report));

        QCOMPARE(server.requests().size(), 2);
        const auto &request = server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/api/1/envelope/"));
        QVERIFY(request.header("x-sentry-auth").contains("sentry_key=public-key"));
        const test::SentryEnvelopeReader envelope(request.body);
        QVERIFY2(envelope.problems().isEmpty(), qPrintable(envelope.problems().join(QLatin1String("; "))));
        QCOMPARE(envelope.header().value(QStringLiteral("dsn")).toString(),
                 QStringLiteral("https://public-key@127.0.0.1:%1/1").arg(server.origin().port()));
        QCOMPARE(envelope.header().value(QStringLiteral("sdk")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("veln-vpn.native"));
        const QJsonObject event = envelope.event();
        QCOMPARE(event.value(QStringLiteral("environment")).toString(), QStringLiteral("staging"));
        QCOMPARE(event.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
        QCOMPARE(QDateTime::fromString(event.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs), raisedAt);
        QVERIFY(QDateTime::fromString(envelope.header().value(QStringLiteral("sent_at")).toString(), Qt::ISODateWithMs)
                > raisedAt);
        QCOMPARE(event.value(QStringLiteral("message")).toObject().value(QStringLiteral("formatted")).toString(),
                 QStringLiteral("Failed to refresh session"));
        const QJsonObject exception =
            event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray().first().toObject();
        QCOMPARE(exception.value(QStringLiteral("type")).toString(), QStringLiteral("veln::VelnError"));
        QVERIFY(!exception.value(QStringLiteral("value")).toString().contains(QLatin1String("alice@example.com")));
        QCOMPARE(exception.value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("handled")).toBool(false),
                 true);

        // The frames are the failure's own: the function that made it is the newest of ours.
        const QList<QJsonObject> frames = envelope.frames();
        QVERIFY(!frames.isEmpty());
        for (const QJsonObject &frame : frames) {
            QVERIFY(frame.value(QStringLiteral("instruction_addr")).toString().startsWith(QLatin1String("0x")));
            QVERIFY2(!frame.value(QStringLiteral("module")).toString().contains(QLatin1Char('/')),
                     qPrintable(frame.value(QStringLiteral("module")).toString()));
        }
        QVERIFY(std::any_of(frames.begin(), frames.end(), [](const QJsonObject &frame) {
            return frame.value(QStringLiteral("function")).toString().contains(QLatin1String("failInTheNetworkLayer"));
        }));
        QVERIFY(std::any_of(frames.begin(), frames.end(), [](const QJsonObject &frame) {
            return frame.value(QStringLiteral("module")).toString() == QLatin1String("libQt6Core.so.6");
        }));
        const QByteArray sourceDir = qgetenv("VELN_SOURCE_DIR");
        QVERIFY(!sourceDir.isEmpty());
        for (const auto &sent : server.requests()) {
            QVERIFY(!sent.body.contains(sourceDir));
            QVERIFY(!sent.body.contains(QDir::homePath().toUtf8() + '/'));
        }
        const test::SentryEnvelopeReader current(server.requests().at(1).body);
        QVERIFY2(current.problems().isEmpty(), qPrintable(current.problems().join(QLatin1String("; "))));
    }

    void collectorNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<EventParameters>("parameters");
        QTest::addColumn<QString>("refusal");   // empty = accepted
        QTest::addColumn<QString>("sentValue"); // the first parameter's text as sent

        const QString hundred(100, QLatin1Char('a'));
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units
        const QString accent = QString::fromUtf8("e\xCC\x81");       // e + combining acute: one character
        const auto one = [](const QString &value) { return EventParameters{{QStringLiteral("text"), value}}; };
        EventParameters many;
        for (int i = 0; i < 23; ++i)
            many.append({QStringLiteral("p%1").arg(i), i});
        EventParameters tooMany = many;
        tooMany.append({QStringLiteral("p23"), 23});

        QTest::newRow("plain") << QStringLiteral("connect_to_vpn") << one(QStringLiteral("x")) << QString()
                               << QStringLiteral("x");
        QTest::newRow("40-character name")
            << QString(40, QLatin1Char('a')) << one(QStringLiteral("x")) << QString() << QStringLiteral("x");
        QTest::newRow("41-character name") << QString(41, QLatin1Char('a')) << one(QStringLiteral("x"))
                                           << QStringLiteral("longer than 40") << QString();
        QTest::newRow("dash") << QStringLiteral("connect-to-vpn") << one(QStringLiteral("x"))
                              << QStringLiteral("letters, digits") << QString();
        QTest::newRow("digit first") << QStringLiteral("1st_launch") << one(QStringLiteral("x"))
                                     << QStringLiteral("start with a letter") << QString();
        QTest::newRow("reserved name error") << QStringLiteral("error") << one(QStringLiteral("x"))
                                             << QStringLiteral("reserved event name") << QString();
        QTest::newRow("reserved name session_start") << QStringLiteral("session_start") << one(QStringLiteral("x"))
                                                     << QStringLiteral("reserved event name") << QString();
        QTest::newRow("reserved name first_open") << QStringLiteral("first_open") << one(QStringLiteral("x"))
                                                  << QStringLiteral("reserved event name") << QString();
        QTest::newRow("prefix ga_") << QStringLiteral("ga_event") << one(QStringLiteral("x"))
                                    << QStringLiteral("reserved prefix \"ga_\"") << QString();
        QTest::newRow("prefix google_") << QStringLiteral("google_event") << one(QStringLiteral("x"))
                                        << QStringLiteral("reserved prefix") << QString();
        QTest::newRow("prefix firebase_") << QStringLiteral("firebase_event") << one(QStringLiteral("x"))
                                          << QStringLiteral("reserved prefix") << QString();
        QTest::newRow("prefix underscore")
            << QStringLiteral("_event") << one(QStringLiteral("x")) << QStringLiteral("reserved prefix") << QString();
        QTest::newRow("parameter prefix ga_")
            << QStringLiteral("app_error") << EventParameters{{QStringLiteral("ga_x"), 1}}
            << QStringLiteral("reserved prefix") << QString();
        QTest::newRow("parameter session_id")
            << QStringLiteral("app_error") << EventParameters{{QStringLiteral("session_id"), 1}}
            << QStringLiteral("reserved parameter name") << QString();
        QTest::newRow("parameter with a space")
            << QStringLiteral("app_error") << EventParameters{{QStringLiteral("my param"), 1}}
            << QStringLiteral("letters, digits") << QString();
        QTest::newRow("parameter given twice")
            << QStringLiteral("app_error") << EventParameters{{QStringLiteral("a"), 1}, {QStringLiteral("a"), 2}}
            << QStringLiteral("twice") << QString();
        QTest::newRow("25 with session and engagement") << QStringLiteral("app_error") << many << QString() << QString();
        QTest::newRow("26 with session and engagement")
            << QStringLiteral("app_error") << tooMany << QStringLiteral("more than 23") << QString();
        QTest::newRow("boolean value") << QStringLiteral("app_error") << EventParameters{{QStringLiteral("a"), true}}
                                       << QStringLiteral("value of parameter") << QString();
        QTest::newRow("100 characters kept") << QStringLiteral("app_error") << one(hundred) << QString() << hundred;
        QTest::newRow("101 characters cut")
            << QStringLiteral("app_error") << one(hundred + QLatin1Char('b')) << QString() << hundred;
        QTest::newRow("surrogate pair across 100")
            << QStringLiteral("app_error") << one(QString(99, QLatin1Char('a')) + smile) << QString()
            << QString(99, QLatin1Char('a'));
        QTest::newRow("surrogate pair ending at 100")
            << QStringLiteral("app_error") << one(QString(98, QLatin1Char('a')) + smile + QLatin1Char('z')) << QString()
            << QString(98, QLatin1Char('a')) + smile;
        QTest::newRow("combining mark across 100")
            << QStringLiteral("app_error") << one(QString(99, QLatin1Char('a')) + accent) << QString()
            << QString(99, QLatin1Char('a'));
    }
    void collectorNameRules()
    {
        QFETCH(QString, name);
        QFETCH(EventParameters, parameters);
        QFETCH(QString, refusal);
        QFETCH(QString, sentValue);

        test::TestHttpsServer server;
        answerAll(server, 204);
        HttpsAnalyticsBackend backend(collectorOptions(server), trustingTestCa());
        if (!refusal.isEmpty()) {
            try {
                await(backend.logEvent(name, parameters));
                QFAIL("the event was accepted");
            } catch (const VelnError &error) {
                QVERIFY2(error.message().contains(refusal), qPrintable(error.message()));
            }
            QVERIFY(server.requests().isEmpty());
            return;
        }
        await(backend.logEvent(name, parameters));
        QCOMPARE(server.requests().size(), 1);
        const test::MeasurementProtocolReader reader(server.requests().first());
        QVERIFY2(reader.problems().isEmpty(), qPrintable(reader.problems().join(QLatin1String("; "))));
        const QJsonObject params = reader.events().first().params;
        QCOMPARE(params.size(), parameters.size() + 2);
        if (!sentValue.isEmpty())
            QCOMPARE(params.value(parameters.first().first).toString(), sentValue);
    }

    void threeLaunchesAreOneInstallation()
    {
        test::TestHttpsServer server;
        answerAll(server, 204);
        QTemporaryDir data;
        const QString preferencesFile = data.filePath(QStringLiteral("preferences.json"));
        for (int launch = 0; launch < 3; ++launch) {
            JsonFileKeyValueStore preferences(preferencesFile);
            await(preferences.open());
            HttpsAnalyticsBackend backend(collectorOptions(server), trustingTestCa(), &preferences);
            await(backend.initialise());
            await(backend.logEvent(QStringLiteral("connect_to_vpn"), ConnectToVpnEvent(germany()).toMap()));
            await(backend.logEvent(QStringLiteral("disconnect_from_vpn"),
                                   DisconnectFromVpnEvent(germany(), true).toMap()));
        } // each launch's store writes its file when it goes

        QCOMPARE(server.requests().size(), 6);
        QSet<QString> clientIds;
        QList<qint64> sessions;
        for (const auto &request : server.requests()) {
            const test::MeasurementProtocolReader reader(request);
            QVERIFY2(reader.problems().isEmpty(), qPrintable(reader.problems().join(QLatin1String("; "))));
            clientIds.insert(reader.clientId());
            sessions << reader.events().first().params.value(QStringLiteral("session_id")).toInteger();
        }
        QCOMPARE(clientIds.size(), 1);
        QVERIFY(!QUuid::fromString(*clientIds.begin()).isNull());
        // The two events of one launch share its session.
        QCOMPARE(sessions[0], sessions[1]);
        QCOMPARE(sessions[2], sessions[3]);
        QCOMPARE(sessions[4], sessions[5]);
        QFile file(preferencesFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(HttpsAnalyticsBackend::kClientIdKey).toString(),
                 *clientIds.begin());
    }

    void switchedOffSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("configuration key") << QByteArray("false") << QByteArray() << QByteArray();
        QTest::newRow("VELN_ANALYTICS=off") << QByteArray("true") << QByteArray("VELN_ANALYTICS") << QByteArray("off");
        QTest::newRow("DO_NOT_TRACK=1") << QByteArray("true") << QByteArray("DO_NOT_TRACK") << QByteArray("1");
    }
    void switchedOffSendsNothing()
    {
        QFETCH(QByteArray, configuration);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        test::TestHttpsServer server;
        answerAll(server, 204);
        const AppConfig::Analytics options = collectorOptions(server);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("config.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"analytics\": {\"enabled\": " + configuration + ", \"measurementUrl\": \""
                   + options.measurementUrl.toEncoded()
                   + "\", \"measurementId\": \"G-TEST\", \"apiSecret\": \"s\", \"crashEnvelopeUrl\": \""
                   + options.crashEnvelopeUrl.toEncoded() + "\", \"crashPublicKey\": \"k\"}}");
        file.close();
        qputenv("VELN_CONFIG", file.fileName().toUtf8());
        if (!variable.isEmpty())
            qputenv(variable.constData(), value);
        const AppConfig config = AppConfig::load();
        qunsetenv("VELN_CONFIG");
        if (!variable.isEmpty())
            qunsetenv(variable.constData());

        QCOMPARE(config.analytics.enabled, false);
        HttpsAnalyticsBackend backend(config.analytics, trustingTestCa());
        await(backend.initialise());
        await(backend.logEvent(QStringLiteral("connect_to_vpn"), ConnectToVpnEvent(germany()).toMap()));
        await(backend.recordError(ErrorReport{}));
        QVERIFY(server.requests().isEmpty());
    }

    // No collector configured: events and errors go to the console only, and the collector's
    // rules still hold (a bad event is a bug whether or not it is sent).
    void unconfiguredServicesLogOnlyAndKeepTheRules()
    {
        HttpsAnalyticsBackend backend(AppConfig::Analytics{}, [] { return tlsConfiguration(QStringList()); });
        QVERIFY(!backend.eventsEnabled());
        QVERIFY(!backend.errorReportsEnabled());
        await(backend.initialise());
        await(backend.logEvent(QStringLiteral("connect_to_vpn"), {}));
        await(backend.recordError(ErrorReport{}));
        QVERIFY_THROWS_EXCEPTION(VelnError, await(backend.logEvent(QStringLiteral("connect-to-vpn"), {})));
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
