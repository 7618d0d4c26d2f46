// Every call the client makes to the backend (and to the IP-information service) against every
// way the far side can fail, through the development backend's fault injection over real TLS.
// The table below is the reference for what each failure turns into: the error the caller gets,
// what happens to the session (in memory and in the keychain alike), whether the change is
// announced and whether a failed refresh is reported. Every call ends: a call that is still
// waiting after 20 s fails the row. The clients run with a short connect time-out (300 ms), so
// that "slow" (a reply 900 ms late on an established connection, which is waited for) and
// "silent server" (a TLS handshake that never completes, which is not) take no real 5 s.
#include "config/app_config.h"
#include "dev_backend.h"
#include "services/auth/auth_service.h"
#include "services/auth/failed_to_refresh_token_exception.h"
#include "services/auth/session_storage.h"
#include "services/network/auth_api.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/network/user_exception.h"
#include "support/fake_secure_store.h"
#include "support/net/recording_analytics_service.h"
#include "support/await.h"
#include "utils/errors.h"

#include <QTcpServer>
#include <QtTest>

#include <functional>

using namespace veln;
using namespace veln::test;
using veln::dev::DevBackend;
using veln::dev::DevFault;

namespace {

const QString kCode = QStringLiteral("246810");
// Short, so that the "slow" fault answers well after it would have run out.
constexpr std::chrono::milliseconds kConnectTimeout{300};
constexpr int kSlowReplyMs = 900;

// What the caller of a call sees, in words.
QString outcomeOf(const std::function<void()> &call)
{
    try {
        call();
        return QStringLiteral("ok");
    } catch (const HttpError &error) {
        return error.statusCode() != 0 ? QStringLiteral("%1 %2").arg(kindName(error.kind())).arg(error.statusCode())
                                       : kindName(error.kind());
    } catch (const FailedToRefreshTokenException &) {
        return QStringLiteral("refresh failed");
    } catch (const UserException &) {
        return QStringLiteral("user exception");
    } catch (const TypeError &) {
        return QStringLiteral("type error");
    } catch (const FormatError &) {
        return QStringLiteral("format error");
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

DevFault fault(const QString &name)
{
    DevFault f;
    if (name == QLatin1String("500")) {
        f.status = 500;
    } else if (name == QLatin1String("502 html")) {
        f.status = 502;
        f.body = DevFault::Body::Html;
    } else if (name == QLatin1String("401")) {
        f.status = 401;
    } else if (name == QLatin1String("403")) {
        f.status = 403;
    } else if (name == QLatin1String("malformed json")) {
        f.body = DevFault::Body::Malformed;
    } else if (name == QLatin1String("wrong shape")) {
        f.body = DevFault::Body::WrongShape;
    } else if (name == QLatin1String("empty body")) {
        f.body = DevFault::Body::Empty;
    } else if (name == QLatin1String("dropped mid-body")) {
        f.dropMidBody = true;
    } else if (name == QLatin1String("slow")) {
        f.delayMs = kSlowReplyMs;
    }
    return f;
}

} // namespace

class TestBackendFaultMatrix : public QObject
{
    Q_OBJECT

    DevBackend m_backend;
    // Accepts connections (the kernel does, for the backlog) and never says a word: a TLS
    // handshake with it never completes, so only the connect time-out ends a call to it.
    QTcpServer m_silent;
    std::optional<AppConfig> m_config;
    int m_row = 0;

    QUrl silentOrigin() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_silent.serverPort())); }

    HttpClientOptions options(bool trusted, bool silent = false) const
    {
        HttpClientOptions o = HttpClientOptions::fromConfig(*m_config);
        o.connectTimeout = kConnectTimeout;
        if (!trusted)
            o.extraCaCertificates.clear(); // the development CA is then unknown to the client
        if (silent)
            o.baseUrl = silentOrigin().resolved(QUrl(QStringLiteral("/backend")));
        return o;
    }

    // Signs a fresh user in with a trusted client of its own and leaves the session where the
    // app keeps it, so that an AuthService opened on that store starts signed in.
    void storeSession(FakeSecureStore &store, const QString &email)
    {
        HttpClient client(options(true));
        AuthApi api(client);
        await(api.emailLogin(email));
        const SessionModel session = await(api.emailVerifyCode(kCode, email)).session;
        SessionStorage storage(store);
        await(storage.saveSession(session));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevBackend::Options o;
        o.fixedCode = kCode;
        QVERIFY2(m_backend.start(o), qPrintable(m_backend.errorString()));
        m_config = AppConfig::fromJson(mergeJson(AppConfig::defaults(), m_backend.clientConfig()));
        QVERIFY(m_silent.listen(QHostAddress::LocalHost));
        m_silent.pauseAccepting();
    }

    void faultMatrix_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("session");

        // call, fault → what the caller gets, the session afterwards (kept / cleared / new /
        // none = signed out before and after). Signed in before, except for the three sign-in
        // calls; the refresh row starts with an expired access token. A 2xx reply whose JSON
        // cannot be read fails as "unknown" and carries the reply (hence its status), whichever
        // call made it: the body is decoded before any caller looks at it.
        const QStringList table[] = {
            {"current user", "500", "badResponse 500", "kept"},
            {"current user", "502 html", "badResponse 502", "kept"},
            {"current user", "401", "badResponse 401", "kept"},
            {"current user", "403", "badResponse 403", "cleared"},
            {"current user", "malformed json", "unknown 200", "kept"},
            {"current user", "wrong shape", "type error", "kept"},
            {"current user", "empty body", "type error", "kept"},
            {"current user", "dropped mid-body", "connectionError", "kept"},
            {"current user", "slow", "ok", "kept"},
            {"current user", "untrusted tls", "connectionError", "kept"},
            {"current user", "silent server", "connectionTimeout", "kept"},

            {"servers", "500", "badResponse 500", "kept"},
            {"servers", "502 html", "badResponse 502", "kept"},
            {"servers", "401", "badResponse 401", "kept"},
            {"servers", "403", "badResponse 403", "cleared"},
            {"servers", "malformed json", "unknown 200", "kept"},
            {"servers", "wrong shape", "type error", "kept"},
            {"servers", "empty body", "type error", "kept"},
            {"servers", "dropped mid-body", "connectionError", "kept"},
            {"servers", "slow", "ok", "kept"},
            {"servers", "untrusted tls", "connectionError", "kept"},
            {"servers", "silent server", "connectionTimeout", "kept"},

            // The reply of the next three is not read: any 2xx is a success.
            {"connection intent", "500", "badResponse 500", "kept"},
            {"connection intent", "502 html", "badResponse 502", "kept"},
            {"connection intent", "401", "badResponse 401", "kept"},
            {"connection intent", "403", "badResponse 403", "cleared"},
            {"connection intent", "malformed json", "unknown 200", "kept"},
            {"connection intent", "wrong shape", "ok", "kept"},
            {"connection intent", "empty body", "ok", "kept"},
            {"connection intent", "dropped mid-body", "connectionError", "kept"},
            {"connection intent", "slow", "ok", "kept"},
            {"connection intent", "untrusted tls", "connectionError", "kept"},
            {"connection intent", "silent server", "connectionTimeout", "kept"},

            // Without "logoutOn403": a 403 leaves the session to the caller.
            {"delete account", "500", "badResponse 500", "kept"},
            {"delete account", "502 html", "badResponse 502", "kept"},
            {"delete account", "401", "badResponse 401", "kept"},
            {"delete account", "403", "badResponse 403", "kept"},
            {"delete account", "malformed json", "unknown 200", "kept"},
            {"delete account", "wrong shape", "ok", "kept"},
            {"delete account", "empty body", "ok", "kept"},
            {"delete account", "dropped mid-body", "connectionError", "kept"},
            {"delete account", "slow", "ok", "kept"},
            {"delete account", "untrusted tls", "connectionError", "kept"},
            {"delete account", "silent server", "connectionTimeout", "kept"},

            {"backend logout", "500", "badResponse 500", "kept"},
            {"backend logout", "502 html", "badResponse 502", "kept"},
            {"backend logout", "401", "badResponse 401", "kept"},
            {"backend logout", "403", "badResponse 403", "kept"},
            {"backend logout", "malformed json", "unknown 200", "kept"},
            {"backend logout", "wrong shape", "ok", "kept"},
            {"backend logout", "empty body", "ok", "kept"},
            {"backend logout", "dropped mid-body", "connectionError", "kept"},
            {"backend logout", "slow", "ok", "kept"},
            {"backend logout", "untrusted tls", "connectionError", "kept"},
            {"backend logout", "silent server", "connectionTimeout", "kept"},

            // Outside the backend: no envelope, no token, no session rules.
            {"public ip", "500", "badResponse 500", "kept"},
            {"public ip", "502 html", "badResponse 502", "kept"},
            {"public ip", "401", "badResponse 401", "kept"},
            {"public ip", "403", "badResponse 403", "kept"},
            {"public ip", "malformed json", "unknown 200", "kept"},
            {"public ip", "wrong shape", "type error", "kept"},
            {"public ip", "empty body", "type error", "kept"},
            {"public ip", "dropped mid-body", "connectionError", "kept"},
            {"public ip", "slow", "ok", "kept"},
            {"public ip", "untrusted tls", "connectionError", "kept"},
            {"public ip", "silent server", "connectionTimeout", "kept"},

            // Sign-in calls run signed out and leave the user signed out on any failure. The
            // Google call carries a token the backend does not know: when the endpoint runs it
            // refuses it, which shows the reply was waited for.
            {"google sign-in", "500", "badResponse 500", "none"},
            {"google sign-in", "502 html", "badResponse 502", "none"},
            {"google sign-in", "401", "badResponse 401", "none"},
            {"google sign-in", "403", "badResponse 403", "none"},
            {"google sign-in", "malformed json", "unknown 200", "none"},
            {"google sign-in", "wrong shape", "type error", "none"},
            {"google sign-in", "empty body", "type error", "none"},
            {"google sign-in", "dropped mid-body", "connectionError", "none"},
            {"google sign-in", "slow", "badResponse 401", "none"},
            {"google sign-in", "untrusted tls", "connectionError", "none"},
            {"google sign-in", "silent server", "connectionTimeout", "none"},

            {"request code", "500", "badResponse 500", "none"},
            {"request code", "502 html", "badResponse 502", "none"},
            {"request code", "401", "badResponse 401", "none"},
            {"request code", "403", "badResponse 403", "none"},
            {"request code", "malformed json", "unknown 200", "none"},
            {"request code", "wrong shape", "type error", "none"},
            {"request code", "empty body", "type error", "none"},
            {"request code", "dropped mid-body", "connectionError", "none"},
            {"request code", "slow", "ok", "none"},
            {"request code", "untrusted tls", "connectionError", "none"},
            {"request code", "silent server", "connectionTimeout", "none"},

            {"verify code", "500", "badResponse 500", "none"},
            {"verify code", "502 html", "badResponse 502", "none"},
            {"verify code", "401", "badResponse 401", "none"},
            {"verify code", "403", "badResponse 403", "none"},
            {"verify code", "malformed json", "unknown 200", "none"},
            {"verify code", "wrong shape", "type error", "none"},
            {"verify code", "empty body", "type error", "none"},
            {"verify code", "dropped mid-body", "connectionError", "none"},
            {"verify code", "slow", "ok", "new"},
            {"verify code", "untrusted tls", "connectionError", "none"},
            {"verify code", "silent server", "connectionTimeout", "none"},

            // A refusal of the refresh (401, 403) ends the session quietly; any other failure
            // keeps it and raises "Failed to refresh token".
            {"refresh", "500", "refresh failed", "kept"},
            {"refresh", "502 html", "refresh failed", "kept"},
            {"refresh", "401", "ok", "cleared"},
            {"refresh", "403", "ok", "cleared"},
            {"refresh", "malformed json", "refresh failed", "kept"},
            {"refresh", "wrong shape", "refresh failed", "kept"},
            {"refresh", "empty body", "refresh failed", "kept"},
            {"refresh", "dropped mid-body", "refresh failed", "kept"},
            {"refresh", "slow", "ok", "new"},
            {"refresh", "untrusted tls", "refresh failed", "kept"},
            {"refresh", "silent server", "refresh failed", "kept"},

            // An authorised call (the catalogue) that finds the access token expired and meets
            // the fault in the refresh it makes first: a refused refresh ends the session and the
            // call with "Session expired or refresh failed" (cancel), any other failure keeps it
            // and ends the call with "Failed to refresh token" (connection error).
            {"servers after refresh", "500", "connectionError", "kept"},
            {"servers after refresh", "502 html", "connectionError", "kept"},
            {"servers after refresh", "401", "cancel", "cleared"},
            {"servers after refresh", "403", "cancel", "cleared"},
            {"servers after refresh", "malformed json", "connectionError", "kept"},
            {"servers after refresh", "wrong shape", "connectionError", "kept"},
            {"servers after refresh", "empty body", "connectionError", "kept"},
            {"servers after refresh", "dropped mid-body", "connectionError", "kept"},
            {"servers after refresh", "slow", "ok", "new"},
            {"servers after refresh", "untrusted tls", "connectionError", "kept"},
            {"servers after refresh", "silent server", "connectionError", "kept"},
        };
        for (const QStringList &row : table)
            QTest::addRow("%s, %s", qPrintable(row[0]), qPrintable(row[1])) << row[0] << row[1] << row[2] << row[3];
    }

    void faultMatrix()
    {
        QFETCH(QString, call);
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        QFETCH(QString, session);

        const QString email = QStringLiteral("fault%1@example.com").arg(++m_row);
        const bool signInCall = call == QLatin1String("google sign-in") || call == QLatin1String("request code")
                                || call == QLatin1String("verify code");
        const bool trusted = fault != QLatin1String("untrusted tls");
        const bool silent = fault == QLatin1String("silent server");
        m_backend.clearFaults();
        const bool refreshes = call == QLatin1String("refresh") || call == QLatin1String("servers after refresh");
        m_backend.setAccessTokenLifetime(refreshes ? std::chrono::seconds(0) : std::chrono::seconds(15 * 60));

        FakeSecureStore keychain;
        if (!signInCall)
            storeSession(keychain, email);
        // Tokens issued from now on (by a refresh) are current.
        m_backend.setAccessTokenLifetime(std::chrono::seconds(15 * 60));
        RecordingAnalyticsService analytics;
        AuthService auth(analytics, std::make_unique<HttpClient>(options(trusted, silent)), keychain, nullptr);
        await(auth.init());
        const std::optional<SessionModel> before = auth.session();
        QCOMPARE(before.has_value(), !signInCall);
        QSignalSpy changes(&auth, &AuthService::authStateChanges);
        NetworkService network(auth, std::make_unique<HttpClient>(options(trusted, silent)),
                               silent ? silentOrigin() : m_config->ipInfoUrl);
        if (call == QLatin1String("verify code")) {
            // The code is asked for over a trusted connection, so that only the verification meets the fault.
            HttpClient client(options(true));
            AuthApi api(client);
            await(api.emailLogin(email));
        }

        const QHash<QString, QString> paths{
            {QStringLiteral("current user"), QStringLiteral("/backend/users/current")},
            {QStringLiteral("servers"), QStringLiteral("/backend/vpn-servers")},
            {QStringLiteral("connection intent"), QStringLiteral("/backend/users/server/connected")},
            {QStringLiteral("delete account"), QStringLiteral("/backend/users/delete")},
            {QStringLiteral("backend logout"), QStringLiteral("/backend/users/logout")},
            {QStringLiteral("public ip"), QStringLiteral("/json")},
            {QStringLiteral("google sign-in"), QStringLiteral("/backend/auth/login/google")},
            {QStringLiteral("request code"), QStringLiteral("/backend/auth/request-code")},
            {QStringLiteral("verify code"), QStringLiteral("/backend/auth/verify-code")},
            {QStringLiteral("refresh"), QStringLiteral("/backend/auth/login/refresh")},
            {QStringLiteral("servers after refresh"), QStringLiteral("/backend/auth/login/refresh")},
        };
        QVERIFY(paths.contains(call));
        if (trusted && !silent)
            m_backend.setFault(paths.value(call), ::fault(fault));

        const int limitMs = 20000;
        const QString got = outcomeOf([&] {
            if (call == QLatin1String("current user")) {
                await(network.fetchCurrentUser(), limitMs);
            } else if (call == QLatin1String("servers") || call == QLatin1String("servers after refresh")) {
                await(network.fetchServers(), limitMs);
            } else if (call == QLatin1String("connection intent")) {
                await(network.reportConnectionIntent(QDateTime::currentDateTimeUtc(), 1), limitMs);
            } else if (call == QLatin1String("delete account")) {
                await(network.deleteAccount(), limitMs);
            } else if (call == QLatin1String("backend logout")) {
                await(network.logout(), limitMs);
            } else if (call == QLatin1String("public ip")) {
                await(network.getPublicIP(), limitMs);
            } else if (call == QLatin1String("google sign-in")) {
                HttpClient client(options(trusted, silent));
                AuthApi api(client);
                await(api.googleLogin(QStringLiteral("not-a-google-token")), limitMs);
            } else if (call == QLatin1String("request code")) {
                await(auth.loginWithEmail(email), limitMs);
            } else if (call == QLatin1String("verify code")) {
                await(auth.verifyCode(kCode, email), limitMs);
            } else if (call == QLatin1String("refresh")) {
                await(auth.refreshSession(), limitMs);
            }
        });
        QCOMPARE(got, outcome);

        const std::optional<SessionModel> after = auth.session();
        const QString left =
            !after ? (before ? QStringLiteral("cleared") : QStringLiteral("none"))
            : before && after->accessToken == before->accessToken && after->refreshToken == before->refreshToken
                ? QStringLiteral("kept")
                : QStringLiteral("new");
        QCOMPARE(left, session);
        // Every change of the session is announced once; a kept one is not announced.
        QCOMPARE(changes.count(), left == QLatin1String("cleared") || left == QLatin1String("new") ? 1 : 0);
        // A refresh that failed for another reason than a refusal is reported, nothing else is.
        const bool refreshFailed = refreshes && left == QLatin1String("kept");
        QCOMPARE(analytics.errors.size(), refreshFailed ? 1 : 0);
        if (refreshFailed)
            QCOMPARE(analytics.errors.first().message, QStringLiteral("Failed to refresh session"));
        // What the keychain holds is what memory holds.
        SessionStorage storage(keychain);
        const std::optional<SessionModel> stored = await(storage.readSession());
        QCOMPARE(stored.has_value(), after.has_value());
        if (stored)
            QCOMPARE(stored->accessToken, after->accessToken);
    }
};

QTEST_GUILESS_MAIN(TestBackendFaultMatrix)
#include "tst_backend_fault_matrix.moc"
