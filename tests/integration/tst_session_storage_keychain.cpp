// The stored session against the real Secret Service, in a private keyring (enterPrivateKeyring).
#include "plugins/keychain_secure_store.h"
#include "services/auth/auth_service.h"
#include "services/auth/session_storage.h"
#include "services/network/http_client.h"
#include "support/net/recording_analytics_service.h"
#include "support/await.h"
#include "support/private_keyring.h"

#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

const QString kService = QStringLiteral("veln-test-%1").arg(QCoreApplication::applicationPid());

} // namespace

class TestSessionStorageKeychain : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeychainSecureStore> m_keychain;

    std::optional<QString> entry(const QString &key) { return await(m_keychain->read(key)); }
    void put(const QString &key, const QString &value) { await(m_keychain->write(key, value)); }

    bool nothingStored()
    {
        for (const QString &key : SessionStorage::keys()) {
            if (entry(key))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_keychain = std::make_unique<KeychainSecureStore>(kService);
        await(SessionStorage(*m_keychain).clearSession());
    }

    void savedSessionReadsBackEqual()
    {
        SessionStorage storage(*m_keychain);
        const SessionModel session{"access-1", SessionModel::instantFromEpochMs(1'900'000'000'123), "refresh-1",
                                   SessionModel::instantFromEpochMs(1'900'000'900'456)};
        await(storage.saveSession(session));
        // One entry holds it all, so that it is replaced in one step.
        const std::optional<QString> stored = entry(SessionStorage::kSession);
        QVERIFY(stored);
        QVERIFY(stored->contains(QLatin1String("\"expiresAt\":1900000000123")));
        QVERIFY(!entry(SessionStorage::kRefreshToken));
        QCOMPARE(await(SessionStorage(*m_keychain).readSession()), std::optional<SessionModel>(session));
        await(storage.clearSession());
        QVERIFY(nothingStored());
    }

    void incompleteOrUnparsableSessionIsRemoved_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("refreshExpiry");
        QTest::newRow("refresh expiry missing") << SessionStorage::kRefreshExpiration << QString();
        QTest::newRow("access token missing") << SessionStorage::kAccessToken << QStringLiteral("1900000000000");
        QTest::newRow("expiry not a whole number") << QString() << QStringLiteral("19000000.5");
        QTest::newRow("expiry not a number") << QString() << QStringLiteral("soon");
        // The single entry, when it cannot be read, takes the four old ones with it.
        QTest::newRow("document not JSON") << SessionStorage::kSession << QStringLiteral("{\"version\":1,");
        QTest::newRow("document of another version")
            << SessionStorage::kSession
            << QStringLiteral("{\"version\":2,\"access_token\":\"a\",\"expiresAt\":1,\"refresh_token\":\"r\","
                              "\"refreshExpiresAt\":2}");
        QTest::newRow("document without refresh expiry")
            << SessionStorage::kSession
            << QStringLiteral("{\"version\":1,\"access_token\":\"a\",\"expiresAt\":1,\"refresh_token\":\"r\"}");
        QTest::newRow("document expiry not whole")
            << SessionStorage::kSession
            << QStringLiteral("{\"version\":1,\"access_token\":\"a\",\"expiresAt\":1.5,\"refresh_token\":\"r\","
                              "\"refreshExpiresAt\":2}");
    }

    void incompleteOrUnparsableSessionIsRemoved()
    {
        QFETCH(QString, missing);
        QFETCH(QString, refreshExpiry);
        if (missing == SessionStorage::kSession) {
            put(SessionStorage::kSession, refreshExpiry);
            missing.clear();
            refreshExpiry = QStringLiteral("1900000001000");
        }
        put(SessionStorage::kAccessToken, QStringLiteral("a"));
        put(SessionStorage::kAccessExpiration, QStringLiteral("1900000000000"));
        put(SessionStorage::kRefreshToken, QStringLiteral("r"));
        if (!refreshExpiry.isEmpty())
            put(SessionStorage::kRefreshExpiration, refreshExpiry);
        if (!missing.isEmpty())
            await(m_keychain->remove(missing));

        RecordingAnalyticsService analytics;
        AuthService auth(analytics, std::make_unique<HttpClient>(HttpClientOptions()), *m_keychain, nullptr);
        QSignalSpy events(&auth, &AuthService::authStateChanges);
        await(auth.init());
        QVERIFY(!auth.session());
        QVERIFY(nothingStored());
        QCoreApplication::processEvents();
        QCOMPARE(events.count(), 0);
    }

    void expiredSessionIsStillLoaded()
    {
        put(SessionStorage::kAccessToken, QStringLiteral("a"));
        put(SessionStorage::kAccessExpiration, QStringLiteral("1000"));
        put(SessionStorage::kRefreshToken, QStringLiteral("r"));
        put(SessionStorage::kRefreshExpiration, QStringLiteral("2000"));
        RecordingAnalyticsService analytics;
        AuthService auth(analytics, std::make_unique<HttpClient>(HttpClientOptions()), *m_keychain, nullptr);
        await(auth.init());
        QVERIFY(auth.session());
        QVERIFY(auth.session()->isFullyExpired());
    }

    // A session kept by an earlier version (four entries) is still signed in after the update,
    // and is moved into the single entry.
    void sessionOfEarlierVersionIsMigrated()
    {
        put(SessionStorage::kAccessToken, QStringLiteral("a"));
        put(SessionStorage::kAccessExpiration, QStringLiteral("1900000000000"));
        put(SessionStorage::kRefreshToken, QStringLiteral("r"));
        put(SessionStorage::kRefreshExpiration, QStringLiteral("1900000001000"));
        const SessionModel expected{"a", SessionModel::instantFromEpochMs(1'900'000'000'000), "r",
                                    SessionModel::instantFromEpochMs(1'900'000'001'000)};
        QCOMPARE(await(SessionStorage(*m_keychain).readSession()), std::optional<SessionModel>(expected));
        QVERIFY(entry(SessionStorage::kSession));
        for (const QString &key : {SessionStorage::kAccessToken, SessionStorage::kAccessExpiration,
                                   SessionStorage::kRefreshToken, SessionStorage::kRefreshExpiration})
            QVERIFY(!entry(key));
        QCOMPARE(await(SessionStorage(*m_keychain).readSession()), std::optional<SessionModel>(expected));
    }

    void logoutRemovesEveryEntry()
    {
        put(SessionStorage::kAccessToken, QStringLiteral("a"));
        put(SessionStorage::kAccessExpiration, QStringLiteral("1900000000000"));
        put(SessionStorage::kRefreshToken, QStringLiteral("r"));
        put(SessionStorage::kRefreshExpiration, QStringLiteral("1900000001000"));
        RecordingAnalyticsService analytics;
        AuthService auth(analytics, std::make_unique<HttpClient>(HttpClientOptions()), *m_keychain, nullptr);
        QSignalSpy events(&auth, &AuthService::authStateChanges);
        await(auth.init());
        QVERIFY(auth.session());
        await(auth.logout());
        QVERIFY(!auth.session());
        QVERIFY(nothingStored());
        QCOMPARE(events.count(), 1);
    }
};

int main(int argc, char **argv)
{
    enterPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    TestSessionStorageKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_storage_keychain.moc"
