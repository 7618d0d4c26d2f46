// The stored session against the real Secret Service: the test runs itself inside a private
// D-Bus session with its own unlocked gnome-keyring (and its own HOME), so it never touches a
// real keyring.
#include "plugins/keychain_secure_store.h"
#include "services/auth/auth_service.h"
#include "services/auth/session_storage.h"
#include "services/network/http_client.h"
#include "support/net/recording_analytics_service.h"
#include "support/net/run_task.h"

#include <QtTest>

#include <unistd.h>

using namespace veln;
using namespace veln::test;

namespace {

const char *const kInsideSession = "VELN_KEYRING_SESSION";
const QString kService = QStringLiteral("veln-test-%1").arg(QCoreApplication::applicationPid());

// Re-runs this executable under dbus-run-session after starting an unlocked keyring.
[[noreturn]] void reexecInPrivateKeyring(int argc, char **argv)
{
    static const char script[] =
        "set -e\n"
        "export VELN_KEYRING_SESSION=1\n"
        "export HOME=$(mktemp -d)\n"
        "trap 'rm -rf \"$HOME\"' EXIT\n"
        "export XDG_RUNTIME_DIR=$HOME/run XDG_DATA_HOME=$HOME/data XDG_CONFIG_HOME=$HOME/config\n"
        "mkdir -m 700 \"$XDG_RUNTIME_DIR\"\n"
        "eval \"$(printf 'veln-test' | gnome-keyring-daemon --unlock --components=secrets)\"\n"
        "\"$@\"\n";
    std::vector<char *> arguments{const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                                  const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(script),
                                  const_cast<char *>("sh")};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execvp("dbus-run-session", arguments.data());
    perror("cannot start dbus-run-session");
    _exit(127);
}

} // namespace

class TestSessionStorageKeychain : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeychainSecureStore> m_keychain;

    std::optional<QString> entry(const QString &key) { return runTask(m_keychain->read(key)); }
    void put(const QString &key, const QString &value) { runTask(m_keychain->write(key, value)); }

    bool nothingStored()
    {
        for (const QString &key : {SessionStorage::kAccessToken, SessionStorage::kAccessExpiration,
                                   SessionStorage::kRefreshToken, SessionStorage::kRefreshExpiration}) {
            if (entry(key))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_keychain = std::make_unique<KeychainSecureStore>(kService);
        runTask(SessionStorage(*m_keychain).clearSession());
    }

    void savedSessionReadsBackEqual()
    {
        SessionStorage storage(*m_keychain);
        const SessionModel session{"access-1", SessionModel::instantFromEpochMs(1'900'000'000'123), "refresh-1",
                                   SessionModel::instantFromEpochMs(1'900'000'900'456)};
        runTask(storage.saveSession(session));
        QCOMPARE(entry(SessionStorage::kAccessExpiration), std::optional<QString>("1900000000123"));
        QCOMPARE(entry(SessionStorage::kRefreshToken), std::optional<QString>("refresh-1"));
        QCOMPARE(runTask(storage.readSession()), std::optional<SessionModel>(session));
        runTask(storage.clearSession());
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
    }

    void incompleteOrUnparsableSessionIsRemoved()
    {
        QFETCH(QString, missing);
        QFETCH(QString, refreshExpiry);
        put(SessionStorage::kAccessToken, QStringLiteral("a"));
        put(SessionStorage::kAccessExpiration, QStringLiteral("1900000000000"));
        put(SessionStorage::kRefreshToken, QStringLiteral("r"));
        if (!refreshExpiry.isEmpty())
            put(SessionStorage::kRefreshExpiration, refreshExpiry);
        if (!missing.isEmpty())
            runTask(m_keychain->remove(missing));

        RecordingAnalyticsService analytics;
        AuthService auth(analytics, std::make_unique<HttpClient>(HttpClientOptions()), *m_keychain, nullptr);
        QSignalSpy events(&auth, &AuthService::authStateChanges);
        runTask(auth.init());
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
        runTask(auth.init());
        QVERIFY(auth.session());
        QVERIFY(auth.session()->isFullyExpired());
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
        runTask(auth.init());
        QVERIFY(auth.session());
        runTask(auth.logout());
        QVERIFY(!auth.session());
        QVERIFY(nothingStored());
        QCOMPARE(events.count(), 1);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariable(kInsideSession) != QLatin1String("1"))
        reexecInPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    TestSessionStorageKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_storage_keychain.moc"
