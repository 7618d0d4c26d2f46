// Request authorisation end to end: NetworkService → AuthInterceptor → AuthService → AuthApi,
// against a backend on real TLS with rotating refresh tokens.
#include "support/net/test_client_options.h"
#include "config/tls_configuration.h"
#include "services/auth/auth_service.h"
#include "services/auth/failed_to_refresh_token_exception.h"
#include "services/auth/session_storage.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "support/net/fake_auth_backend.h"
#include "support/fake_secure_store.h"
#include "support/net/recording_analytics_service.h"
#include "support/await.h"

#include <QCoroTask>
#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

template<typename T>
HttpError failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const HttpError &error) {
        return error;
    }
    throw std::runtime_error("the request did not fail");
}

// One authorised request, counted by its outcome; the last one to end stops the loop.
QCoro::Task<void> countOutcome(NetworkService *service, int *succeeded, int *failed, QEventLoop *loop, int total)
{
    try {
        co_await service->fetchCurrentUser();
        ++*succeeded;
    } catch (const std::exception &error) {
        ++*failed;
        qWarning("request failed: %s", error.what());
    }
    if (*succeeded + *failed == total)
        loop->quit();
}

const QString kRefreshPath = QStringLiteral("/backend/auth/login/refresh");
const QString kCurrentUserPath = QStringLiteral("/backend/users/current");

} // namespace

class TestAuthInterceptor : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAuthBackend> m_backend;
    std::unique_ptr<FakeSecureStore> m_store;
    std::unique_ptr<RecordingAnalyticsService> m_analytics;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<QSignalSpy> m_events;

    std::unique_ptr<NetworkService> network()
    {
        return std::make_unique<NetworkService>(*m_auth,
                                                std::make_unique<HttpClient>(testClientOptions(m_backend->origin())),
                                                m_backend->origin());
    }

    // Signs in through the keychain, as a start-up would find it: tokens current at the backend,
    // expiry instants relative to now as the case needs.
    void startSignedIn(qint64 accessOffsetMs, qint64 refreshOffsetMs)
    {
        m_backend->issueSession();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const SessionModel stored{m_backend->accessToken, SessionModel::instantFromEpochMs(now + accessOffsetMs),
                                  m_backend->refreshToken, SessionModel::instantFromEpochMs(now + refreshOffsetMs)};
        m_store->entries = {{SessionStorage::kSession, SessionStorage::encode(stored)}};
        await(m_auth->init());
        QVERIFY(m_auth->session());
    }

    // Memory and keychain hold the same session (or both none).
    void verifyStoreMatchesMemory()
    {
        const auto &session = m_auth->session();
        if (!session) {
            QVERIFY(m_store->entries.isEmpty());
            return;
        }
        QCOMPARE(m_store->entries.keys(), QStringList{SessionStorage::kSession});
        QCOMPARE(SessionStorage::decode(m_store->entries.value(SessionStorage::kSession)), session);
    }

    void drainEvents() { QCoreApplication::processEvents(); }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeAuthBackend>();
        m_store = std::make_unique<FakeSecureStore>();
        m_analytics = std::make_unique<RecordingAnalyticsService>();
        m_auth = std::make_unique<AuthService>(*m_analytics,
                                               std::make_unique<HttpClient>(testClientOptions(m_backend->origin())),
                                               *m_store, nullptr);
        m_events = std::make_unique<QSignalSpy>(m_auth.get(), &AuthService::authStateChanges);
    }

    void cleanup()
    {
        m_events.reset();
        m_auth.reset();
        m_analytics.reset();
        m_store.reset();
        m_backend.reset();
    }

    void requestWithoutRequiresAuthCarriesNoHeader()
    {
        auto service = network();
        m_backend->ipInfo = QJsonObject{{"YourFuckingCity", "Oslo"}};
        QCOMPARE(await(service->getPublicIP()).city, QStringLiteral("Oslo")); // signed out: sent all the same
        startSignedIn(60'000, 120'000);
        QCOMPARE(await(service->getPublicIP()).city, QStringLiteral("Oslo"));
        QCOMPARE(m_backend->authorizations("/json"), (QList<QByteArray>{QByteArray(), QByteArray()}));
    }

    void signedOutRequestIsRefusedWithoutTraffic()
    {
        auto service = network();
        const HttpError error = failureOf(service->fetchCurrentUser());
        QCOMPARE(error.kind(), HttpErrorKind::Cancel);
        QCOMPARE(error.text(), QStringLiteral("No active session"));
        QVERIFY(m_backend->server.requests().isEmpty());
    }

    void validSessionIsSentAsBearer()
    {
        startSignedIn(60'000, 120'000);
        auto service = network();
        QCOMPARE(await(service->fetchCurrentUser()).email, QStringLiteral("ada@example.org"));
        QCOMPARE(m_backend->authorizations(kCurrentUserPath),
                 QList<QByteArray>{"Bearer " + m_backend->accessToken.toUtf8()});
        QCOMPARE(m_backend->requestCount(kRefreshPath), 0);
    }

    void expiredAccessTokenIsRefreshedFirst()
    {
        startSignedIn(-1, 120'000);
        const QString oldRefresh = m_backend->refreshToken;
        auto service = network();
        QCOMPARE(await(service->fetchCurrentUser()).id, 7);
        QCOMPARE(m_backend->requestCount(kRefreshPath), 1);
        QVERIFY(m_backend->refreshToken != oldRefresh);
        QCOMPARE(m_backend->authorizations(kCurrentUserPath),
                 QList<QByteArray>{"Bearer " + m_backend->accessToken.toUtf8()});
        QCOMPARE(m_auth->session()->accessToken, m_backend->accessToken);
        verifyStoreMatchesMemory();
        drainEvents();
        QCOMPARE(m_events->count(), 1);
    }

    void expiredRefreshTokenLogsOut()
    {
        startSignedIn(60'000, -1);
        auto service = network();
        const HttpError error = failureOf(service->fetchCurrentUser());
        QCOMPARE(error.kind(), HttpErrorKind::Cancel);
        QCOMPARE(error.text(), QStringLiteral("Session expired or refresh failed"));
        QVERIFY(!m_auth->session());
        verifyStoreMatchesMemory();
        QVERIFY(m_backend->server.requests().isEmpty());
        drainEvents();
        QCOMPARE(m_events->count(), 1);
    }

    void refusedRefreshLogsOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }

    void refusedRefreshLogsOut()
    {
        QFETCH(int, status);
        startSignedIn(-1, 120'000);
        m_backend->faults.insert(kRefreshPath, TestResponse::json(QJsonObject{{"status", 0}}, status));
        auto service = network();
        const HttpError error = failureOf(service->fetchCurrentUser());
        QCOMPARE(error.kind(), HttpErrorKind::Cancel);
        QCOMPARE(error.text(), QStringLiteral("Session expired or refresh failed"));
        QVERIFY(!m_auth->session());
        verifyStoreMatchesMemory();
        QVERIFY(m_analytics->errors.isEmpty());
        QCOMPARE(m_backend->requestCount(kCurrentUserPath), 0);
    }

    void unreachableRefreshKeepsTheSession()
    {
        startSignedIn(-1, 120'000);
        const SessionModel before = *m_auth->session();
        m_backend->faults.insert(kRefreshPath, TestResponse::dropConnection());
        auto service = network();
        const HttpError error = failureOf(service->fetchCurrentUser());
        QCOMPARE(error.kind(), HttpErrorKind::ConnectionError);
        QCOMPARE(error.text(), QStringLiteral("Failed to refresh token"));
        QVERIFY_THROWS_EXCEPTION(FailedToRefreshTokenException, std::rethrow_exception(error.underlying()));
        QCOMPARE(*m_auth->session(), before);
        verifyStoreMatchesMemory();
        QCOMPARE(m_analytics->errors.size(), 1);
        QCOMPARE(m_analytics->errors.first().message, QStringLiteral("Failed to refresh session"));
        // The report names the failure's real type and carries the stack it arose on (in the
        // HTTP client, resumed by the reply), not the reporter's.
        QCOMPARE(m_analytics->errors.first().errorType, QStringLiteral("veln::HttpError"));
        const QList<StackTrace::Frame> frames = m_analytics->errors.first().stackTrace.frames();
        QVERIFY(std::any_of(frames.begin(), frames.end(), [](const StackTrace::Frame &frame) {
            return frame.function.startsWith(QLatin1String("veln::Http"));
        }));
        QVERIFY(std::none_of(frames.begin(), frames.end(), [](const StackTrace::Frame &frame) {
            return frame.function.contains(QLatin1String("AnalyticsService"));
        }));
        drainEvents();
        QCOMPARE(m_events->count(), 0);

        // The next authorised request tries again, and now succeeds. (Qt resends a request whose
        // connection closed before any reply, so the failed refresh reached the server more than once.)
        const int failedAttempts = m_backend->requestCount(kRefreshPath);
        QVERIFY(failedAttempts >= 1);
        m_backend->faults.clear();
        QCOMPARE(await(service->fetchCurrentUser()).id, 7);
        QCOMPARE(m_backend->requestCount(kRefreshPath), failedAttempts + 1);
        verifyStoreMatchesMemory();
    }

    void refreshFailingOtherwiseStillEndsTheRequest()
    {
        // The crash reporter itself fails while the refresh failure is reported: the request
        // must still end as a failure for its caller.
        startSignedIn(-1, 120'000);
        m_backend->faults.insert(kRefreshPath, TestResponse::dropConnection());
        m_analytics->failReports = true;
        auto service = network();
        const HttpError error = failureOf(service->fetchCurrentUser());
        QCOMPARE(error.kind(), HttpErrorKind::Unknown);
        QCOMPARE(error.text(), QStringLiteral("crash reporter unavailable"));
        QVERIFY(m_auth->session());
    }

    void forbidden_data()
    {
        QTest::addColumn<bool>("logoutOn403");
        QTest::newRow("with logoutOn403") << true;
        QTest::newRow("requiresAuth only") << false;
    }

    void forbidden()
    {
        QFETCH(bool, logoutOn403);
        startSignedIn(60'000, 120'000);
        auto service = network();
        const QString path = logoutOn403 ? kCurrentUserPath : QStringLiteral("/backend/users/delete");
        m_backend->faults.insert(path, TestResponse::json(QJsonObject{{"status", 0}}, 403));
        const HttpError error =
            logoutOn403 ? failureOf(service->fetchCurrentUser()) : failureOf(service->deleteAccount());
        QCOMPARE(error.kind(), HttpErrorKind::BadResponse);
        QCOMPARE(error.statusCode(), 403);
        QCOMPARE(bool(m_auth->session()), !logoutOn403);
        verifyStoreMatchesMemory();
        drainEvents();
        QCOMPARE(m_events->count(), logoutOn403 ? 1 : 0);
    }

    void unauthorisedAnswerLeavesTheSession()
    {
        startSignedIn(60'000, 120'000);
        auto service = network();
        m_backend->faults.insert(kCurrentUserPath, TestResponse::json(QJsonObject{{"status", 0}}, 401));
        QCOMPARE(failureOf(service->fetchCurrentUser()).statusCode(), 401);
        QVERIFY(m_auth->session());
        QCOMPARE(m_backend->requestCount(kRefreshPath), 0);
    }

    void concurrentRequestsShareOneRefresh()
    {
        startSignedIn(-1, 120'000);
        // The refresh answers late, so that every request is waiting on it.
        m_backend->delaysMs.insert(kRefreshPath, 300);
        std::vector<std::unique_ptr<NetworkService>> services;
        for (int i = 0; i < 5; ++i)
            services.push_back(network());

        constexpr int kRequests = 50;
        int succeeded = 0;
        int failed = 0;
        QEventLoop loop;
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < kRequests; ++i)
            running.push_back(countOutcome(services[i % services.size()].get(), &succeeded, &failed, &loop, kRequests));
        if (succeeded + failed < kRequests) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCOMPARE(m_backend->requestCount(kRefreshPath), 1);
        QCOMPARE(failed, 0);
        QCOMPARE(succeeded, kRequests);
        const QList<QByteArray> sent = m_backend->authorizations(kCurrentUserPath);
        QCOMPARE(sent.size(), kRequests);
        for (const QByteArray &authorization : sent)
            QCOMPARE(authorization, "Bearer " + m_backend->accessToken.toUtf8());
        verifyStoreMatchesMemory();
        drainEvents();
        QCOMPARE(m_events->count(), 1);
    }

    void concurrentRequestsShareARefusal()
    {
        startSignedIn(-1, 120'000);
        m_backend->delaysMs.insert(kRefreshPath, 200);
        m_backend->faults.insert(kRefreshPath, TestResponse::json(QJsonObject{{"status", 0}}, 401));
        auto service = network();
        int succeeded = 0;
        int failed = 0;
        QEventLoop loop;
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < 10; ++i)
            running.push_back(countOutcome(service.get(), &succeeded, &failed, &loop, 10));
        if (succeeded + failed < 10) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCOMPARE(failed, 10);
        QCOMPARE(m_backend->requestCount(kRefreshPath), 1);
        QVERIFY(!m_auth->session());
        verifyStoreMatchesMemory();
        drainEvents();
        QCOMPARE(m_events->count(), 1);
    }

    void logoutDuringRefreshIsNotUndone()
    {
        startSignedIn(-1, 120'000);
        m_backend->delaysMs.insert(kRefreshPath, 200);
        auto service = network();
        auto request = service->fetchCurrentUser();
        QTRY_COMPARE(m_backend->requestCount(kRefreshPath), 1);
        await(m_auth->logout());
        const HttpError error = failureOf(std::move(request));
        QCOMPARE(error.text(), QStringLiteral("Session expired or refresh failed"));
        QVERIFY(!m_auth->session());
        verifyStoreMatchesMemory();
    }

    void endpoints()
    {
        startSignedIn(60'000, 120'000);
        auto service = network();
        m_backend->servers = QJsonArray{QJsonObject{{"id", 1},
                                                    {"name", "Oslo 1"},
                                                    {"flag", "f"},
                                                    {"country", "Norway"},
                                                    {"server_address", "vpn1.example.org"},
                                                    {"username", "u"},
                                                    {"password", "p"},
                                                    {"status", 1}}};
        const QList<ServerModel> servers = await(service->fetchServers());
        QCOMPARE(servers.size(), 1);
        QCOMPARE(servers.first().serverAddress, QStringLiteral("vpn1.example.org"));

        // One malformed server fails the whole catalogue.
        QJsonObject broken = m_backend->servers.first().toObject();
        broken.insert("status", 2);
        m_backend->servers.append(broken);
        QVERIFY_THROWS_EXCEPTION(FormatError, await(service->fetchServers()));

        await(service->reportConnectionIntent(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::UTC), 42));
        const TestRequest intent = m_backend->server.requests().last();
        QCOMPARE(intent.method, QByteArray("POST"));
        QCOMPARE(intent.path, QStringLiteral("/backend/users/server/connected"));
        QCOMPARE(intent.query.queryItemValue("connectedAt"), QStringLiteral("1000"));
        QCOMPARE(intent.query.queryItemValue("serverId"), QStringLiteral("42"));
        QVERIFY(intent.body.isEmpty());

        await(service->logout());
        QCOMPARE(m_backend->server.requests().last().path, QStringLiteral("/backend/users/logout"));
        await(service->deleteAccount());
        QCOMPARE(m_backend->server.requests().last().path, QStringLiteral("/backend/users/delete"));
        QCOMPARE(IpInfoModel(), await(service->getPublicIP()));
    }
};

QTEST_GUILESS_MAIN(TestAuthInterceptor)
#include "tst_auth_interceptor.moc"
