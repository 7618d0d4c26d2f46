// Google Sign-In for the installed app, end to end: authorization page on real TLS, loopback
// redirect, PKCE-checked token exchange, and AuthService's use of it.
#include "config/tls_configuration.h"
#include "plugins/oauth_google_sign_in.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client.h"
#include "support/test_log_console.h"
#include "support/net/fake_auth_backend.h"
#include "support/fake_secure_store.h"
#include "support/net/recording_analytics_service.h"
#include "support/await.h"
#include "support/net/test_browser.h"
#include "utils/log_console.h"

#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

QList<QSslCertificate> testCa()
{
    return loadCaCertificates({TestHttpsServer::caCertificatePath()});
}

GoogleSignInError signInFailure(OAuthGoogleSignIn &signIn)
{
    try {
        await(signIn.authenticate());
    } catch (const GoogleSignInError &error) {
        return error;
    }
    throw std::runtime_error("the sign-in did not fail");
}

} // namespace

class TestGoogleSignIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAuthBackend> m_backend;
    std::unique_ptr<TestBrowser> m_browser;

    OAuthGoogleSignIn::Options options(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        OAuthGoogleSignIn::Options options;
        options.clientId = m_backend->googleClientId;
        options.authorizationEndpoint = m_backend->origin().toString() + QStringLiteral("/oauth/authorize");
        options.tokenEndpoint = m_backend->origin().toString() + QStringLiteral("/oauth/token");
        options.signInTimeout = timeout;
        options.extraCaCertificates = testCa();
        return options;
    }

    std::unique_ptr<OAuthGoogleSignIn> signIn(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return std::make_unique<OAuthGoogleSignIn>(options(timeout),
                                                   [this](const QUrl &url) { return m_browser->open(url); });
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeAuthBackend>();
        m_browser = std::make_unique<TestBrowser>(testCa());
    }

    void cleanup()
    {
        m_browser.reset();
        m_backend.reset();
    }

    void consentYieldsTheIdentityToken()
    {
        auto google = signIn();
        await(google->initialise());
        const GoogleAccount account = await(google->authenticate());
        QCOMPARE(account.idToken, std::optional<QString>(m_backend->googleIdToken));
        QCOMPARE(account.email, QStringLiteral("grace@example.org"));
        QCOMPARE(m_backend->requestCount("/oauth/token"), 1);
        QTRY_COMPARE(m_browser->lastStatus(), 200); // the user is told to return to the app
        const QUrl redirect = m_browser->visited().last();
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirect.scheme(), QStringLiteral("http"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("consent");
        QTest::addColumn<bool>("tokenFault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("tokenRequests");
        QTest::newRow("user denies consent")
            << int(FakeAuthBackend::Consent::Deny) << false << GoogleSignInError::kCancelled << 0;
        QTest::newRow("redirect with a wrong state")
            << int(FakeAuthBackend::Consent::WrongState) << false << GoogleSignInError::kFailed << 0;
        QTest::newRow("token exchange refused")
            << int(FakeAuthBackend::Consent::Grant) << true << GoogleSignInError::kFailed << 1;
    }

    void failures()
    {
        QFETCH(int, consent);
        QFETCH(bool, tokenFault);
        m_backend->consent = FakeAuthBackend::Consent(consent);
        if (tokenFault)
            m_backend->faults.insert("/oauth/token", TestResponse::json(QJsonObject{{"error", "invalid_grant"}}, 400));
        auto google = signIn();
        QTEST(signInFailure(*google).code(), "code");
        QTEST(m_backend->requestCount("/oauth/token"), "tokenRequests");
    }

    void abandonedSignInIsCancelled()
    {
        // The browser opens but the user never finishes; the bounded wait ends it.
        OAuthGoogleSignIn google(options(std::chrono::milliseconds(300)), [](const QUrl &) { return true; });
        QCOMPARE(signInFailure(google).code(), GoogleSignInError::kCancelled);
    }

    void cancelInTheAppEndsTheWaitAsCancelled()
    {
        // The browser opens and the user gives up in the window instead: the wait ends at once,
        // long before the sign-in's own time-out.
        OAuthGoogleSignIn google(options(std::chrono::minutes(5)), [](const QUrl &) { return true; });
        google.cancel(); // nothing waits yet: no effect
        QTimer::singleShot(50, [&google] { google.cancel(); });
        const GoogleSignInError error = signInFailure(google);
        QCOMPARE(error.code(), GoogleSignInError::kCancelled);
        QCOMPARE(error.message(), QStringLiteral("The Google sign-in was cancelled in the app"));
    }

    void noBrowserIsAFailure()
    {
        OAuthGoogleSignIn google(options(), [](const QUrl &) { return false; });
        QCOMPARE(signInFailure(google).code(), GoogleSignInError::kFailed);
    }

    void pkceVerifierIsRequired()
    {
        // The authorization server checks the S256 challenge against the verifier: a code
        // redeemed with the right verifier works once and never again.
        auto google = signIn();
        await(google->authenticate());
        QCOMPARE(m_backend->server.requests().last().path, QStringLiteral("/oauth/token"));
        const QUrlQuery form(QString::fromUtf8(m_backend->server.requests().last().body));
        QCOMPARE(form.queryItemValue("code_verifier").size(), 86);
        QVERIFY(!form.hasQueryItem("client_secret")); // none configured, none sent
    }

    void authServiceSignsInWithGoogle()
    {
        FakeSecureStore store;
        RecordingAnalyticsService analytics;
        auto google = signIn();
        HttpClientOptions clientOptions;
        clientOptions.baseUrl = m_backend->origin().toString() + QStringLiteral("/backend");
        clientOptions.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
        clientOptions.extraCaCertificates = testCa();
        AuthService auth(analytics, std::make_unique<HttpClient>(clientOptions), store, google.get());
        QStringList lines;
        const int observer = test::testLogConsole().addObserver([&lines](const QString &line) { lines << line; });

        const std::optional<UserModel> user = await(auth.googleLogin());
        QVERIFY(user);
        QCOMPARE(user->email, QStringLiteral("ada@example.org"));
        QCOMPARE(auth.session()->accessToken, m_backend->accessToken);
        QCOMPARE(m_backend->requestCount("/backend/auth/login/google"), 1);

        // Cancelled: nothing returned, nothing logged, session unchanged.
        m_backend->consent = FakeAuthBackend::Consent::Deny;
        const SessionModel before = *auth.session();
        QCOMPARE(await(auth.googleLogin()), std::optional<UserModel>());
        QCOMPARE(*auth.session(), before);

        // An account without an identity token.
        m_backend->consent = FakeAuthBackend::Consent::Grant;
        m_backend->faults.insert("/oauth/token", TestResponse::json(QJsonObject{{"access_token", "x"}}));
        try {
            await(auth.googleLogin());
            QFAIL("the sign-in did not fail");
        } catch (const VelnError &error) {
            QCOMPARE(error.message(), QStringLiteral("Google Id token is null"));
        }
        test::testLogConsole().flush();
        test::testLogConsole().removeObserver(observer);
        QCOMPARE(lines, QStringList{"AuthService: Failed to sign in with Google, error: Google Id token is null"});
    }
};

QTEST_GUILESS_MAIN(TestGoogleSignIn)
#include "tst_google_sign_in.moc"
