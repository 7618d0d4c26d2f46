// A whole session against the development backend: Google sign-in in the (test) browser with
// consent, denial and a forged redirect; e-mail sign-in; refresh; a failed refresh; logout.
// Every log line of the run is captured, and none may carry a token, a code or a secret.
#include "config/tls_configuration.h"
#include "config/app_config.h"
#include "dev_backend.h"
#include "plugins/oauth_google_sign_in.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/network/user_exception.h"
#include "support/test_log_console.h"
#include "support/fake_secure_store.h"
#include "support/net/recording_analytics_service.h"
#include "support/await.h"
#include "support/net/test_browser.h"
#include "utils/log_console.h"

#include <QtTest>

using namespace veln;
using namespace veln::test;
using veln::dev::DevBackend;
using veln::dev::DevFault;

class TestSignInDevBackend : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    std::optional<AppConfig> m_config;
    std::unique_ptr<TestBrowser> m_browser;
    std::unique_ptr<OAuthGoogleSignIn> m_google;
    std::unique_ptr<FakeSecureStore> m_store;
    std::unique_ptr<RecordingAnalyticsService> m_analytics;
    std::unique_ptr<AuthService> m_auth;
    QStringList m_lines;
    int m_observer = 0;
    qint64 m_clockOffsetMs = 0;

    // Everything secret that passed during the run.
    QStringList m_secrets;

    void remember()
    {
        if (m_auth->session())
            m_secrets << m_auth->session()->accessToken << m_auth->session()->refreshToken;
    }

    std::unique_ptr<NetworkService> network()
    {
        return std::make_unique<NetworkService>(*m_auth,
                                                std::make_unique<HttpClient>(HttpClientOptions::fromConfig(*m_config)),
                                                m_config->ipInfoUrl);
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<DevBackend>();
        DevBackend::Options options;
        options.fixedCode = QStringLiteral("531864");
        QVERIFY2(m_backend->start(options), qPrintable(m_backend->errorString()));
        m_backend->setClock([this] { return QDateTime::currentMSecsSinceEpoch() + m_clockOffsetMs; });
        m_config = AppConfig::fromJson(mergeJson(AppConfig::defaults(), m_backend->clientConfig()));
        m_browser = std::make_unique<TestBrowser>(loadCaCertificates(m_config->extraCaCertificates));
        m_google = std::make_unique<OAuthGoogleSignIn>(OAuthGoogleSignIn::Options::fromConfig(*m_config),
                                                       [this](const QUrl &url) { return m_browser->open(url); });
        m_store = std::make_unique<FakeSecureStore>();
        m_analytics = std::make_unique<RecordingAnalyticsService>();
        m_auth = std::make_unique<AuthService>(*m_analytics,
                                               std::make_unique<HttpClient>(HttpClientOptions::fromConfig(*m_config)),
                                               *m_store, m_google.get());
        m_lines.clear();
        m_secrets = {QStringLiteral("531864")};
        m_observer = test::testLogConsole().addObserver([this](const QString &line) { m_lines << line; });
    }

    void cleanup()
    {
        test::testLogConsole().flush();
        test::testLogConsole().removeObserver(m_observer);
        m_auth.reset();
        m_google.reset();
        m_browser.reset();
        m_backend.reset();
    }

    void googleConsentDenialAndForgedRedirect()
    {
        const std::optional<UserModel> user = await(m_auth->googleLogin());
        QVERIFY(user);
        QCOMPARE(user->registeredBy, std::optional(RegistrationSource::Google));
        QVERIFY(m_auth->session());
        remember();

        m_backend->setGoogleDenied(true);
        QCOMPARE(await(m_auth->googleLogin()), std::optional<UserModel>());
        m_backend->setGoogleDenied(false);

        m_browser->setTamperState(true);
        try {
            await(m_auth->googleLogin());
            QFAIL("a forged redirect was accepted");
        } catch (const GoogleSignInError &error) {
            QCOMPARE(error.code(), GoogleSignInError::kFailed);
        }
        QCOMPARE(m_backend->requestCount("/oauth/token"), 1); // the forged code was never redeemed
        test::testLogConsole().flush();
        QCOMPARE(m_lines.filter("AuthService: ").size(), 1); // the cancel logged nothing, the forgery one line
        QVERIFY(m_lines.filter("AuthService: ").first().startsWith("AuthService: Failed to sign in with Google, error: "));
    }

    void wholeSessionLogsNoSecret()
    {
        const QString email = QStringLiteral("lin@example.org");
        try {
            await(m_auth->verifyCode(QStringLiteral("000000"), email));
            QFAIL("a wrong code was accepted");
        } catch (const UserException &error) {
            QVERIFY(!error.errors().isEmpty());
        }
        await(m_auth->loginWithEmail(email));
        // Sign in an hour in the past, so the access token has run out by the first request.
        m_clockOffsetMs = -3600 * 1000;
        const UserModel user = await(m_auth->verifyCode(QStringLiteral("531864"), email));
        m_clockOffsetMs = 0;
        QCOMPARE(user.email, email);
        remember();
        QVERIFY(!m_auth->session()->isAccessTokenValid());

        auto service = network();
        QCOMPARE(await(service->fetchCurrentUser()).email, email); // refreshed first
        QCOMPARE(m_backend->requestCount("/backend/auth/login/refresh"), 1);
        remember();
        m_secrets << QString::fromUtf8(m_backend->lastAuthorization("/backend/users/current"));

        // A refresh that cannot reach the backend is logged and reported, without its token.
        m_clockOffsetMs = -3600 * 1000;
        await(m_auth->logout());
        await(m_auth->loginWithEmail(email));
        await(m_auth->verifyCode(QStringLiteral("531864"), email));
        m_clockOffsetMs = 0;
        remember();
        DevFault drop;
        drop.dropConnection = true;
        m_backend->setFault("/backend/auth/login/refresh", drop);
        try {
            await(service->fetchServers());
            QFAIL("the refresh did not fail");
        } catch (const HttpError &error) {
            QCOMPARE(error.text(), QStringLiteral("Failed to refresh token"));
        }
        m_backend->clearFaults();
        await(service->fetchServers());
        remember();
        await(service->logout());
        await(m_auth->logout());
        QVERIFY(!m_auth->session());
        QVERIFY(m_store->entries.isEmpty());

        test::testLogConsole().flush();
        QVERIFY(m_lines.contains("AuthService: Failed to verify code, error: UserException"));
        QVERIFY(!m_lines.filter("AuthService: Failed to refresh session: ").isEmpty());
        QVERIFY(m_secrets.size() >= 7);
        for (const QString &line : std::as_const(m_lines)) {
            for (const QString &secret : std::as_const(m_secrets))
                QVERIFY2(!line.contains(secret), qPrintable("a log line carries a secret: " + line.left(60)));
            QVERIFY2(!line.contains("Bearer", Qt::CaseInsensitive), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestSignInDevBackend)
#include "tst_sign_in_dev_backend.moc"
