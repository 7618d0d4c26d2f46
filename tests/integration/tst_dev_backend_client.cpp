// The application's own network code against the development backend, over real TLS: the wire
// format both sides agree on, and the Google sign-in flow through the backend's OAuth server.
#include "config/app_config.h"
#include "dev_backend.h"
#include "plugins/oauth_google_sign_in.h"
#include "services/auth/session_holder.h"
#include "services/network/auth_api.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/network/user_exception.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

using veln::dev::DevBackend;

namespace {

// Runs a task to its end in a nested event loop and hands back its result or its exception.
template<typename T>
T finish(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<T> result;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

void finish(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
}

// A session holder that only holds: these tests never let a token run out.
class FixedSession : public veln::SessionHolder
{
public:
    explicit FixedSession(veln::SessionModel session) : m_session(std::move(session)) { }
    const std::optional<veln::SessionModel> &session() const override { return m_session; }
    QCoro::Task<void> refreshSession() override { co_return; }
    QCoro::Task<void> logout() override
    {
        m_session.reset();
        co_return;
    }

private:
    std::optional<veln::SessionModel> m_session;
};

} // namespace

class TestDevBackendClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emailSignInAndRotatingRefresh();
    void backendMessagesReachTheUser();
    void signedInCallsReadTheirRecords();
    void googleSignInThroughTheBrowserFlow();
    void googleDenialIsACancellation();

private:
    // Plays the browser: follows the authorisation page's redirect to the app's loopback receiver.
    bool openInBrowser(const QUrl &url);
    veln::AuthResponseModel signIn(const QString &email);

    std::unique_ptr<DevBackend> m_backend;
    std::optional<veln::AppConfig> m_config;
    std::unique_ptr<veln::HttpClient> m_client;
    std::unique_ptr<veln::AuthApi> m_api;
    QNetworkAccessManager m_browser;
};

void TestDevBackendClient::init()
{
    m_backend = std::make_unique<DevBackend>();
    DevBackend::Options options;
    options.fixedCode = QStringLiteral("246810");
    QVERIFY2(m_backend->start(options), qPrintable(m_backend->errorString()));
    m_config = veln::AppConfig::fromJson(veln::mergeJson(veln::AppConfig::defaults(), m_backend->clientConfig()));
    m_client = std::make_unique<veln::HttpClient>(veln::HttpClientOptions::fromConfig(*m_config));
    m_api = std::make_unique<veln::AuthApi>(*m_client);
}

void TestDevBackendClient::cleanup()
{
    m_api.reset();
    m_client.reset();
    m_backend.reset();
    m_browser.clearConnectionCache();
}

veln::AuthResponseModel TestDevBackendClient::signIn(const QString &email)
{
    finish(m_api->emailLogin(email));
    return finish(m_api->emailVerifyCode(QStringLiteral("246810"), email));
}

void TestDevBackendClient::emailSignInAndRotatingRefresh()
{
    const veln::AuthResponseModel signedIn = signIn(QStringLiteral("eve@example.com"));
    QCOMPARE(signedIn.user.email, QStringLiteral("eve@example.com"));
    QCOMPARE(signedIn.user.registeredBy, std::optional(veln::RegistrationSource::Application));
    QVERIFY(signedIn.session.isAccessTokenValid());

    const veln::SessionModel renewed = finish(m_api->refreshToken(signedIn.session.refreshToken));
    QVERIFY(renewed.refreshToken != signedIn.session.refreshToken);
    try {
        finish(m_api->refreshToken(signedIn.session.refreshToken));
        QFAIL("a retired refresh token was accepted");
    } catch (const veln::HttpError &error) {
        QCOMPARE(error.kind(), veln::HttpErrorKind::BadResponse);
        QCOMPARE(error.statusCode(), 401);
    }
}

void TestDevBackendClient::backendMessagesReachTheUser()
{
    try {
        finish(m_api->emailLogin(QStringLiteral("no address")));
        QFAIL("an invalid address was accepted");
    } catch (const veln::UserException &error) {
        QCOMPARE(error.errors(), QStringList{QStringLiteral("Please enter a valid e-mail address.")});
    }
    finish(m_api->emailLogin(QStringLiteral("eve@example.com")));
    try {
        finish(m_api->emailVerifyCode(QStringLiteral("000000"), QStringLiteral("eve@example.com")));
        QFAIL("a wrong code was accepted");
    } catch (const veln::UserException &error) {
        QCOMPARE(error.errors(), QStringList{QStringLiteral("The code is not correct.")});
    }
}

void TestDevBackendClient::signedInCallsReadTheirRecords()
{
    FixedSession session(signIn(QStringLiteral("net@example.com")).session);
    veln::NetworkService network(session,
                                 std::make_unique<veln::HttpClient>(veln::HttpClientOptions::fromConfig(*m_config)),
                                 m_config->ipInfoUrl);

    QCOMPARE(finish(network.fetchCurrentUser()).email, QStringLiteral("net@example.com"));
    const QList<veln::ServerModel> servers = finish(network.fetchServers());
    QCOMPARE(servers.size(), 8);
    QVERIFY(servers.constFirst().flag.startsWith(m_backend->origin().toString()));
    QCOMPARE(finish(network.getPublicIP()).ipAddress, QStringLiteral("127.0.0.1"));
    finish(network.reportConnectionIntent(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC), servers.at(2).id));
    QCOMPARE(m_backend->connectionIntents().size(), 1);
    QCOMPARE(m_backend->connectionIntents().constFirst().connectedAt, 1000);
    QCOMPARE(m_backend->connectionIntents().constFirst().serverId, servers.at(2).id);
    QCOMPARE(m_backend->lastAuthorization(QStringLiteral("/backend/vpn-servers")),
             "Bearer " + session.session()->accessToken.toLatin1());

    finish(network.logout());
    try {
        finish(network.fetchCurrentUser());
        QFAIL("a logged-out session was accepted");
    } catch (const veln::HttpError &error) {
        QCOMPARE(error.statusCode(), 401);
    }
}

bool TestDevBackendClient::openInBrowser(const QUrl &url)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_backend->caCertificatePath());
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *page = m_browser.get(request);
    connect(page, &QNetworkReply::finished, this, [this, page] {
        page->deleteLater();
        const QUrl location = page->header(QNetworkRequest::LocationHeader).toUrl();
        if (location.isValid())
            connect(m_browser.get(QNetworkRequest(location)), &QNetworkReply::finished, this, [] {});
    });
    return true;
}

void TestDevBackendClient::googleSignInThroughTheBrowserFlow()
{
    veln::OAuthGoogleSignIn google(veln::OAuthGoogleSignIn::Options::fromConfig(*m_config),
                                   [this](const QUrl &url) { return openInBrowser(url); });
    finish(google.initialise());
    const veln::GoogleAccount account = finish(google.authenticate());
    QVERIFY(account.idToken.has_value());
    QCOMPARE(account.email, QStringLiteral("demo.google@example.com"));
    QCOMPARE(m_backend->requestCount(QStringLiteral("/oauth/token")), 1);

    const veln::AuthResponseModel signedIn = finish(m_api->googleLogin(*account.idToken));
    QCOMPARE(signedIn.user.email, QStringLiteral("demo.google@example.com"));
    QCOMPARE(signedIn.user.registeredBy, std::optional(veln::RegistrationSource::Google));
}

void TestDevBackendClient::googleDenialIsACancellation()
{
    m_backend->setGoogleDenied(true);
    veln::OAuthGoogleSignIn google(veln::OAuthGoogleSignIn::Options::fromConfig(*m_config),
                                   [this](const QUrl &url) { return openInBrowser(url); });
    try {
        finish(google.authenticate());
        QFAIL("a denied sign-in succeeded");
    } catch (const veln::GoogleSignInError &error) {
        QCOMPARE(error.code(), veln::GoogleSignInError::kCancelled);
    }
    QCOMPARE(m_backend->requestCount(QStringLiteral("/oauth/token")), 0);
}

QTEST_GUILESS_MAIN(TestDevBackendClient)
#include "tst_dev_backend_client.moc"
