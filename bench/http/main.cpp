#include "support/net/test_client_options.h"
#include "services/auth/session_holder.h"
#include "services/network/http_client.h"
#include "services/network/interceptors/auth_interceptor.h"
#include "support/await.h"
#include "support/net/test_https_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <cstdio>

using namespace veln;
using namespace veln::test;

namespace {

// A signed-in user whose access token is valid for another hour.
class ValidSession : public SessionHolder
{
public:
    ValidSession()
        : m_session(SessionModel{QStringLiteral("access-token"), QDateTime::currentDateTime().addSecs(3600),
                                 QStringLiteral("refresh-token"), QDateTime::currentDateTime().addDays(1)})
    {
    }
    const std::optional<SessionModel> &session() const override { return m_session; }
    QCoro::Task<void> refreshSession() override { co_return; }
    QCoro::Task<void> logout() override { co_return; }

private:
    std::optional<SessionModel> m_session;
};

QCoro::Task<qint64> hookLoop(AuthInterceptor *interceptor, int rounds)
{
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/users/current");
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.extra = {{QStringLiteral("requiresAuth"), true}, {QStringLiteral("logoutOn403"), true}};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        auto hook = interceptor->onRequest(request);
        const Interceptor::Decision decision = co_await hook;
        if (!std::holds_alternative<HttpRequest>(decision))
            std::abort();
    }
    co_return timer.nsecsElapsed();
}

QCoro::Task<qint64> requestLoop(HttpClient *client, int rounds, bool authorised)
{
    QVariantMap extra;
    if (authorised)
        extra.insert(QStringLiteral("requiresAuth"), true);
    {
        auto warmUp = client->post(QStringLiteral("/users/current"), std::nullopt, extra);
        co_await warmUp; // connection and TLS session set up before measuring
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        auto sent = client->post(QStringLiteral("/users/current"), std::nullopt, extra);
        co_await sent;
    }
    co_return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ValidSession session;

    AuthInterceptor interceptor(session);
    constexpr int kHookRounds = 200000;
    const qint64 hookNs = await(hookLoop(&interceptor, kHookRounds));
    std::printf("AuthInterceptor.onRequest, valid session: %.3f us per request (%d rounds)\n",
                hookNs / 1000.0 / kHookRounds, kHookRounds);

    TestHttpsServer server;
    server.route("POST", "/backend/users/current", [](const TestRequest &) {
        return TestResponse::json(QJsonObject{{"status", 1}, {"response", QJsonObject{}}});
    });
    constexpr int kRequests = 1000;
    HttpClient plain(testClientOptions(server.origin()));
    HttpClient guarded(testClientOptions(server.origin()));
    guarded.addInterceptor(std::make_unique<AuthInterceptor>(session));
    // Alternate the two so that drift of the machine affects both alike.
    qint64 plainNs = 0;
    qint64 guardedNs = 0;
    for (int round = 0; round < 4; ++round) {
        plainNs += await(requestLoop(&plain, kRequests / 4, false));
        guardedNs += await(requestLoop(&guarded, kRequests / 4, true));
    }
    std::printf("HTTPS request over loopback, no interceptor:      %.1f us per request (%d requests)\n",
                plainNs / 1000.0 / kRequests, kRequests);
    std::printf("HTTPS request over loopback, with AuthInterceptor: %.1f us per request (%d requests)\n",
                guardedNs / 1000.0 / kRequests, kRequests);
    std::printf("difference: %.1f us per request\n", (guardedNs - plainNs) / 1000.0 / kRequests);
    return 0;
}
