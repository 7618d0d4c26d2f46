// A process that really crashes leaves a report, and the next start sends it to the crash
// endpoint as a Sentry envelope. The crashing process is this test program started again with
// "--crash <how> <report file>".
#include "config/app_config.h"
#include "config/tls_configuration.h"
#include "plugins/crash_handler.h"
#include "plugins/https_analytics_backend.h"
#include "support/await.h"
#include "support/net/sentry_envelope_reader.h"
#include "support/net/test_https_server.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>

using namespace veln;

// The crashing functions are exported (the test links with ENABLE_EXPORTS), so the report
// names them as it would name the application's own.
int *volatile g_nowhere = nullptr;

// The store through null is the point: the undefined-behaviour checker of the sanitizer build
// must let it fault rather than stop the child itself.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void crashChildBySegv()
{
    *g_nowhere = 1;
}

[[gnu::noinline]] void crashChildByAbort()
{
    std::abort();
}

[[gnu::noinline]] void crashChildByThrowing()
{
    // What a careless error text might hold: none of it may leave the machine.
    throw VelnError(QStringLiteral(
        "Refresh failed for alice@example.com with Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3In0.c2lnbmF0dXJl "
        "password=hunter2"));
}

namespace {

int runCrashingChild(const char *how, const char *reportPath)
{
    CrashHandler::install(QString::fromLocal8Bit(reportPath));
    if (std::strcmp(how, "segv") == 0)
        crashChildBySegv();
    else if (std::strcmp(how, "abort") == 0)
        crashChildByAbort();
    else if (std::strcmp(how, "exception") == 0)
        crashChildByThrowing();
    return 0; // not reached
}

std::function<QSslConfiguration()> trustingTestCa()
{
    return [] { return tlsConfiguration(QStringList{test::TestHttpsServer::caCertificatePath()}); };
}

// The deployment options of the next start: the build's defaults with a crash endpoint.
AppConfig::Analytics nextStartOptions(const test::TestHttpsServer &server)
{
    AppConfig::Analytics options = AppConfig::fromJson(AppConfig::defaults()).analytics;
    QUrl url = server.origin();
    url.setPath(QStringLiteral("/api/42/envelope/"));
    options.crashEnvelopeUrl = url;
    options.crashPublicKey = QStringLiteral("public-key");
    return options;
}

// Runs the child; true when it died of a signal (QProcess::CrashExit).
bool crash(const QString &how, const QString &reportPath)
{
    QProcess child;
    // Its stderr (the C++ runtime's own "terminate called after ..." line) is not wanted in the log.
    child.setStandardErrorFile(QProcess::nullDevice());
    // In the sanitizer build AddressSanitizer would take the segmentation fault itself (and exit
    // with its own code); the crash handler under test is the one that must see it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asanOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asanOptions
                                                           + (asanOptions.isEmpty() ? QString() : QStringLiteral(":"))
                                                           + QStringLiteral("handle_segv=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), how, reportPath});
    if (!child.waitForFinished(60000))
        return false;
    return child.exitStatus() == QProcess::CrashExit;
}

} // namespace

class TestCrashReports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextStartSendsTheCrash_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mechanism");
        QTest::addColumn<QString>("crashingFunction");
        QTest::newRow("segmentation fault") << QStringLiteral("segv") << QStringLiteral("SIGSEGV")
                                            << QStringLiteral("signalhandler") << QStringLiteral("crashChildBySegv");
        QTest::newRow("abort") << QStringLiteral("abort") << QStringLiteral("SIGABRT")
                               << QStringLiteral("signalhandler") << QStringLiteral("crashChildByAbort");
        QTest::newRow("uncaught exception") << QStringLiteral("exception") << QStringLiteral("veln::VelnError")
                                            << QStringLiteral("terminate") << QStringLiteral("crashChildByThrowing");
    }
    void nextStartSendsTheCrash()
    {
        QFETCH(QString, how);
        QFETCH(QString, type);
        QFETCH(QString, mechanism);
        QFETCH(QString, crashingFunction);

        QTemporaryDir data;
        const QString reportPath = data.filePath(QStringLiteral("crash-report.txt"));
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        QVERIFY(crash(how, reportPath));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(QFile::exists(reportPath));

        // The next start.
        test::TestHttpsServer server;
        server.route("POST", QStringLiteral("/api/42/envelope/"),
                     std::function<test::TestResponse(const test::TestRequest &)>([](const test::TestRequest &) {
                         return test::TestResponse::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}});
                     }));
        QSignalSpy received(&server, &test::TestHttpsServer::requestReceived);
        HttpsAnalyticsBackend backend(nextStartOptions(server), trustingTestCa(), nullptr, reportPath);
        test::await(backend.initialise());
        QVERIFY(received.wait(30000));
        // Deleted once the collector took it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(reportPath), 30000);
        QCOMPARE(server.requests().size(), 1);

        const test::TestRequest &request = server.requests().first();
        QVERIFY(request.header("x-sentry-auth").contains("sentry_key=public-key"));
        const test::SentryEnvelopeReader envelope(request.body);
        QVERIFY2(envelope.problems().isEmpty(), qPrintable(envelope.problems().join(QLatin1String("; "))));
        QCOMPARE(envelope.header().value(QStringLiteral("dsn")).toString(),
                 QStringLiteral("https://public-key@127.0.0.1:%1/42").arg(server.origin().port()));
        const QJsonObject event = envelope.event();
        QCOMPARE(event.value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
        QCOMPARE(event.value(QStringLiteral("environment")).toString(), QStringLiteral("development"));
        QCOMPARE(event.value(QStringLiteral("release")).toString(), QStringLiteral("veln-vpn@1.0.0"));
        const QDateTime crashedAt =
            QDateTime::fromString(event.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs);
        QVERIFY2(crashedAt >= before && crashedAt <= after, qPrintable(crashedAt.toString(Qt::ISODateWithMs)));
        const QJsonObject os = event.value(QStringLiteral("contexts")).toObject().value(QStringLiteral("os")).toObject();
        QVERIFY(!os.value(QStringLiteral("name")).toString().isEmpty());
        QVERIFY(!os.value(QStringLiteral("kernel_version")).toString().isEmpty());

        const QJsonObject exception =
            event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray().first().toObject();
        QCOMPARE(exception.value(QStringLiteral("type")).toString(), type);
        const QJsonObject mechanismJson = exception.value(QStringLiteral("mechanism")).toObject();
        QCOMPARE(mechanismJson.value(QStringLiteral("type")).toString(), mechanism);
        QCOMPARE(mechanismJson.value(QStringLiteral("handled")).toBool(true), false);
        if (mechanism == QLatin1String("signalhandler"))
            QCOMPARE(mechanismJson.value(QStringLiteral("meta"))
                         .toObject()
                         .value(QStringLiteral("signal"))
                         .toObject()
                         .value(QStringLiteral("name"))
                         .toString(),
                     type);

        // Frames with symbol names, oldest first: the crashing function is the newest of this
        // program's frames, and below it the program's main.
        const QList<QJsonObject> frames = envelope.frames();
        QVERIFY(frames.size() >= 3);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        qsizetype crashing = -1;
        qsizetype mainFrame = -1;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const QString function = frames[i].value(QStringLiteral("function")).toString();
            const QString module = frames[i].value(QStringLiteral("module")).toString();
            QVERIFY2(!module.contains(QLatin1Char('/')), qPrintable(module));
            QVERIFY(frames[i].value(QStringLiteral("instruction_addr")).toString().startsWith(QLatin1String("0x")));
            if (function.startsWith(crashingFunction)) {
                crashing = i;
                QCOMPARE(module, program);
            }
            if (function == QLatin1String("main"))
                mainFrame = i;
        }
        QVERIFY2(crashing >= 0, qPrintable(QString::fromUtf8(request.body)));
        QVERIFY(mainFrame >= 0 && mainFrame < crashing);

        // Nothing secret, nothing of where it was built.
        for (const char *secret : {"alice@example.com", "eyJhbGciOiJIUzI1NiJ9", "c2lnbmF0dXJl", "hunter2"})
            QVERIFY2(!request.body.contains(secret), secret);
        const QByteArray sourceDir = qgetenv("VELN_SOURCE_DIR");
        QVERIFY(!sourceDir.isEmpty());
        QVERIFY(!request.body.contains(sourceDir));
        QVERIFY(!request.body.contains(QCoreApplication::applicationDirPath().toUtf8()));
    }

    void nothingLeavesWhenSwitchedOff()
    {
        QTemporaryDir data;
        const QString reportPath = data.filePath(QStringLiteral("crash-report.txt"));
        QVERIFY(crash(QStringLiteral("segv"), reportPath));
        test::TestHttpsServer server;
        AppConfig::Analytics options = nextStartOptions(server);
        options.enabled = false;
        HttpsAnalyticsBackend backend(options, trustingTestCa(), nullptr, reportPath);
        test::await(backend.initialise());
        QCOMPARE(test::await(backend.sendPendingCrashReport()), false);
        QVERIFY(server.requests().isEmpty());
        // It stays on this machine, readable by the user.
        QVERIFY(QFile::exists(reportPath));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--crash") == 0)
        return runCrashingChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestCrashReports test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_reports.moc"
