// The desktop's version source against a real HTTPS server on loopback: the document as served,
// what makes it unusable, and that an unusable source means no prompt at all.
#include "config/tls_configuration.h"
#include "dev_backend.h"
#include "plugins/build_app_version.h"
#include "plugins/https_version_source.h"
#include "services/update_checker.h"
#include "services/update_prompt.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_key_value_store.h"
#include "support/fixed_app_version.h"
#include "support/net/test_https_server.h"
#include "support/recording_url_opener.h"
#include "utils/errors.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

const QString kPath = QStringLiteral("/version.json");

QSslConfiguration trustingTestCa()
{
    return tlsConfiguration(QStringList{TestHttpsServer::caCertificatePath()});
}

// A loopback port with nobody listening on it.
QUrl unusedOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
}

// A start of the application with `source`, run past the delay until the checker has decided
// (a failing source takes its time: a TLS handshake, a refused connection).
struct Start
{
    Start(VersionSource &source, const AppVersion &version)
        : checker(&source, &version, store, clock)
        , prompt([this] { return &checker; }, &opener, clock)
    {
        prompt.start();
        clock.advance(UpdatePrompt::kDelay);
        QTest::qWaitFor([this] { return checker.state() == UpdateChecker::State::Ready; }, 20000);
    }

    FakeClock clock;
    FakeKeyValueStore store;
    RecordingUrlOpener opener;
    UpdateChecker checker;
    UpdatePrompt prompt;
};

} // namespace

class TestHttpsVersionSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void documents_data();
    void documents();
    void emptyAddressMeansNoInformation();
    void unusableSourceShowsNothing_data();
    void unusableSourceShowsNothing();
    void developmentBackendOffers_data();
    void developmentBackendOffers();

private:
    std::unique_ptr<TestHttpsServer> m_server;
    TestResponse m_response;
};

void TestHttpsVersionSource::init()
{
    m_server = std::make_unique<TestHttpsServer>();
    m_server->route("GET", kPath, [this](const TestRequest &) { return m_response; });
}

void TestHttpsVersionSource::cleanup()
{
    m_server.reset();
}

void TestHttpsVersionSource::documents_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("latest");  // empty: the source must fail
    QTest::addColumn<QString>("minimum"); // empty: none
    QTest::addColumn<QString>("page");

    const QString page = QStringLiteral("https://velnvpn.com/download");
    QTest::newRow("newest and minimum")
        << 200 << QByteArray("{\"latestVersion\":\"1.2.0\",\"pageUrl\":\"https://velnvpn.com/download\",\"minimumVersion\":\"1.1.0\"}")
        << "1.2.0"
        << "1.1.0" << page;
    QTest::newRow("no minimum")
        << 200 << QByteArray("{\"latestVersion\":\"1.2.0-beta.1\",\"pageUrl\":\"https://velnvpn.com/download\"}")
        << "1.2.0-beta.1"
        << "" << page;
    QTest::newRow("minimum null")
        << 200
        << QByteArray(
               "{\"latestVersion\":\"1.2.0\",\"pageUrl\":\"https://velnvpn.com/download\",\"minimumVersion\":null}")
        << "1.2.0"
        << "" << page;
    QTest::newRow("not JSON") << 200 << QByteArray("{\"latestVersion\":") << ""
                              << ""
                              << "";
    QTest::newRow("not an object") << 200 << QByteArray("[\"1.2.0\"]") << ""
                                   << ""
                                   << "";
    QTest::newRow("no newest version") << 200 << QByteArray("{\"pageUrl\":\"https://velnvpn.com/download\"}") << ""
                                       << ""
                                       << "";
    QTest::newRow("newest not a semantic version")
        << 200 << QByteArray("{\"latestVersion\":\"1.2\",\"pageUrl\":\"https://velnvpn.com/download\"}") << ""
        << ""
        << "";
    QTest::newRow("minimum not a semantic version")
        << 200
        << QByteArray("{\"latestVersion\":\"1.2.0\",\"pageUrl\":\"https://velnvpn.com/download\",\"minimumVersion\":1}")
        << ""
        << ""
        << "";
    QTest::newRow("page not a web address")
        << 200 << QByteArray("{\"latestVersion\":\"1.2.0\",\"pageUrl\":\"file:///etc/passwd\"}") << ""
        << ""
        << "";
    QTest::newRow("no page") << 200 << QByteArray("{\"latestVersion\":\"1.2.0\"}") << ""
                             << ""
                             << "";
    QTest::newRow("server error") << 500
                                  << QByteArray(
                                         "{\"latestVersion\":\"1.2.0\",\"pageUrl\":\"https://velnvpn.com/download\"}")
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("not found") << 404 << QByteArray("{}") << ""
                               << ""
                               << "";
}

void TestHttpsVersionSource::documents()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, latest);
    QFETCH(QString, minimum);
    QFETCH(QString, page);
    m_response = TestResponse{status, "application/json", body, {}};

    HttpsVersionSource source(m_server->origin().resolved(QUrl(kPath)), trustingTestCa);
    if (latest.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(VelnError, await(source.latest()));
        return;
    }
    const std::optional<VersionInfo> info = await(source.latest());
    QVERIFY(info);
    QCOMPARE(info->latestVersion, latest);
    QCOMPARE(info->pageUrl, QUrl(page));
    QCOMPARE(info->minimumVersion.value_or(QString()), minimum);
    QCOMPARE(m_server->requestCount(kPath), 1);
    QCOMPARE(m_server->requests().constLast().header("accept"), QByteArray("application/json"));
}

void TestHttpsVersionSource::emptyAddressMeansNoInformation()
{
    HttpsVersionSource source(QUrl(), trustingTestCa);
    QVERIFY(!await(source.latest()));
    QCOMPARE(m_server->requests().size(), 0);
}

void TestHttpsVersionSource::unusableSourceShowsNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("shown");
    QTest::newRow("valid") << "valid" << true;
    QTest::newRow("malformed") << "malformed" << false;
    QTest::newRow("unreachable") << "unreachable" << false;
    QTest::newRow("untrusted certificate") << "untrusted" << false;
}

void TestHttpsVersionSource::unusableSourceShowsNothing()
{
    QFETCH(QString, situation);
    QFETCH(bool, shown);
    // Whatever arrives offers a required newer version: if it were read, the prompt would show.
    m_response =
        TestResponse::json(QJsonObject{{QStringLiteral("latestVersion"), QStringLiteral("2.0.0")},
                                       {QStringLiteral("pageUrl"), QStringLiteral("https://velnvpn.com/download")},
                                       {QStringLiteral("minimumVersion"), QStringLiteral("2.0.0")}});
    if (situation == QLatin1String("malformed"))
        m_response.body.chop(1);
    const QUrl origin = situation == QLatin1String("unreachable") ? unusedOrigin() : m_server->origin();
    auto tls = situation == QLatin1String("untrusted")
                   ? std::function<QSslConfiguration()>([] { return tlsConfiguration(QStringList{}); })
                   : std::function<QSslConfiguration()>(trustingTestCa);
    HttpsVersionSource source(origin.resolved(QUrl(kPath)), tls);
    FixedAppVersion version(QStringLiteral("1.0.0"));
    Start start(source, version);
    QCOMPARE(start.checker.state(), UpdateChecker::State::Ready);
    QCOMPARE(start.prompt.shown(), shown);
    QCOMPARE(start.prompt.blocked(), shown);
    if (situation == QLatin1String("untrusted"))
        QCOMPARE(m_server->requestCount(kPath), 0); // the handshake failed before any request
}

void TestHttpsVersionSource::developmentBackendOffers_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("none") << "none" << false << false;
    QTest::newRow("newer") << "newer" << true << false;
    QTest::newRow("required") << "required" << true << true;
}

// The three situations scripts/run can put the app in, read by the real source from the
// development backend, decided for this build's own version.
void TestHttpsVersionSource::developmentBackendOffers()
{
    QFETCH(QString, offer);
    QFETCH(bool, shown);
    QFETCH(bool, blocked);
    dev::DevBackend backend;
    QVERIFY(backend.start());
    const auto parsed = dev::DevBackend::parseUpdateOffer(offer);
    QVERIFY(parsed);
    backend.setUpdateOffer(*parsed);
    HttpsVersionSource source(backend.origin().resolved(QUrl(kPath)),
                              [ca = backend.caCertificatePath()] { return tlsConfiguration(QStringList{ca}); });

    BuildAppVersion version; // what the host registers: this build's version
    Start start(source, version);
    QCOMPARE(start.checker.state(), UpdateChecker::State::Ready);
    QCOMPARE(start.prompt.shown(), shown);
    QCOMPARE(start.prompt.blocked(), blocked);
    if (shown) {
        start.prompt.update();
        QCOMPARE(start.opener.opened, QList<QUrl>{backend.origin().resolved(QUrl(QStringLiteral("/download")))});
    }
    QVERIFY(!dev::DevBackend::parseUpdateOffer(QStringLiteral("sometimes")));
}

QTEST_GUILESS_MAIN(TestHttpsVersionSource)
#include "tst_https_version_source.moc"
