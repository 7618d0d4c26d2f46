#include "plugins/json_file_key_value_store.h"
#include "services/preferences_service.h"
#include "support/await.h"
#include "support/fake_secure_store.h"
#include "utils/errors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

using namespace veln;
using veln::test::await;

namespace {

ServerModel server(qint64 id, const QString &password = QStringLiteral("s3cret-eap"))
{
    ServerModel s;
    s.id = id;
    s.name = QStringLiteral("Server %1").arg(id);
    s.flag = QStringLiteral("https://cdn.example/flags/de.svg");
    s.country = QStringLiteral("Germany");
    s.serverAddress = QStringLiteral("de%1.vpn.example").arg(id);
    s.username = QStringLiteral("user%1").arg(id);
    s.password = password;
    s.status = id % 2 == 1;
    return s;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("prefs/preferences.json")); }

private Q_SLOTS:
    void init()
    {
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral(".corrupt"));
    }

    void storeKeepsTypedValuesAcrossReopen()
    {
        {
            JsonFileKeyValueStore store(path());
            await(store.open());
            store.setValue(QStringLiteral("flag"), true);
            store.setValue(QStringLiteral("big"), std::numeric_limits<qint64>::max());
            store.setValue(QStringLiteral("negative"), qint64(-1));
            store.setValue(QStringLiteral("text"), QStringLiteral("ünïcödé"));
            store.setValue(QStringLiteral("gone"), QStringLiteral("x"));
            store.remove(QStringLiteral("gone"));
            // Reads come from memory at once, before anything reached the disk.
            QCOMPARE(store.intValue(QStringLiteral("big")), std::numeric_limits<qint64>::max());
            QVERIFY(!QFile::exists(path()));
        }
        JsonFileKeyValueStore reopened(path());
        await(reopened.open());
        QCOMPARE(reopened.boolValue(QStringLiteral("flag")), true);
        QCOMPARE(reopened.intValue(QStringLiteral("big")), std::numeric_limits<qint64>::max());
        QCOMPARE(reopened.intValue(QStringLiteral("negative")), qint64(-1));
        QCOMPARE(reopened.stringValue(QStringLiteral("text")), QStringLiteral("ünïcödé"));
        QVERIFY(!reopened.value(QStringLiteral("gone")));
        // A value read as another kind is absent, not converted.
        QVERIFY(!reopened.boolValue(QStringLiteral("text")));
    }

    void writesOfOneStepAreCoalesced()
    {
        JsonFileKeyValueStore store(path());
        await(store.open());
        QSignalSpy flushed(&store, &JsonFileKeyValueStore::flushed);
        for (int i = 0; i < 100; ++i)
            store.setValue(QStringLiteral("k%1").arg(i), qint64(i));
        QVERIFY(flushed.wait(1000));
        QCoreApplication::processEvents();
        QCOMPARE(flushed.count(), 1);
        QCOMPARE(flushed.first().first().toBool(), true);
        QCOMPARE(QJsonDocument::fromJson(fileContent(path())).object().size(), 100);
    }

    void unreadableFileIsSetAsideNotFatal()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"truncated\": ");
        file.close();
        JsonFileKeyValueStore store(path());
        await(store.open());
        QVERIFY(!store.value(QStringLiteral("truncated")));
        QVERIFY(QFile::exists(path() + QStringLiteral(".corrupt")));
    }

    void unfinishedWritesAreRemovedOnOpen()
    {
        // What a kill between QSaveFile's write and its rename leaves: a temporary of the same
        // engine (and so the same name pattern) holding a complete older state.
        {
            JsonFileKeyValueStore store(path());
            await(store.open());
            store.setValue(QStringLiteral("email"), QStringLiteral("new@example.com"));
            QVERIFY(store.flush());
        }
        QTemporaryFile leftover(path() + QStringLiteral(".XXXXXX"));
        leftover.setAutoRemove(false);
        QVERIFY(leftover.open());
        leftover.write("{\"email\": \"old@example.com\"}");
        leftover.close();
        // Qt writes into an unnamed file and gives it this name just before the rename; asking
        // for the name links it the same way.
        const QString leftoverName = leftover.fileName();
        QVERIFY(QFile::exists(leftoverName));
        // Files that merely share the prefix stay.
        const QStringList keep{path() + QStringLiteral(".corrupt"), path() + QStringLiteral(".backup1")};
        for (const QString &name : keep) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        JsonFileKeyValueStore store(path());
        await(store.open());
        QVERIFY(!QFile::exists(leftoverName));
        for (const QString &name : keep)
            QVERIFY2(QFile::exists(name), qPrintable(name));
        QCOMPARE(store.value(QStringLiteral("email")), KeyValueStore::Value(QStringLiteral("new@example.com")));
        QFile::remove(keep.last());
    }

    void freshInstallation()
    {
        JsonFileKeyValueStore store(path());
        test::FakeSecureStore keychain;
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        QVERIFY(!preferences.getServer());
        QVERIFY(!preferences.getUser());
        QVERIFY(preferences.loadServers().isEmpty());
        QVERIFY(!preferences.getIsPrivacyNoticeAccepted());
        QVERIFY(!preferences.getIsWarningShowed());
        QVERIFY(!preferences.getVpnStartTime());
        preferences.setPrivacyNoticeAccepted();
        preferences.setWarningShowed();
        QVERIFY(preferences.getIsPrivacyNoticeAccepted());
        QVERIFY(preferences.getIsWarningShowed());
    }

    void serversRoundTripWithSecretsOutOfTheFile()
    {
        test::FakeSecureStore keychain;
        {
            JsonFileKeyValueStore store(path());
            PreferencesService preferences(store, keychain);
            await(preferences.init());
            ServerModel chosen = server(1);
            chosen.ipAddress = QStringLiteral("203.0.113.7");
            preferences.setServer(chosen);
            preferences.saveServers({server(1), server(2, QStringLiteral("other-secret")), server(3)});
            QCOMPARE(preferences.getServer(), chosen);
            QCOMPARE(preferences.loadServers().size(), 3);
            QVERIFY(store.flush());
        }
        const QByteArray onDisk = fileContent(path());
        QVERIFY(onDisk.contains("server_v3"));
        QVERIFY2(!onDisk.contains("s3cret-eap") && !onDisk.contains("other-secret") && !onDisk.contains("password"),
                 onDisk.constData());
        QVERIFY(keychain.entries.value(PreferencesService::kServerSecrets).contains(QStringLiteral("other-secret")));

        // After a restart the records are whole again, read synchronously.
        JsonFileKeyValueStore store(path());
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        QCOMPARE(preferences.getServer()->password, QStringLiteral("s3cret-eap"));
        QCOMPARE(preferences.getServer()->ipAddress, QStringLiteral("203.0.113.7"));
        const QList<ServerModel> servers = preferences.loadServers();
        QCOMPARE(servers, (QList<ServerModel>{server(1), server(2, QStringLiteral("other-secret")), server(3)}));

        preferences.setServer(std::nullopt);
        QVERIFY(!preferences.getServer());
        // Dropping servers from the catalogue forgets their secrets: kept while the file may
        // still name them, gone with the next write after the file names the new catalogue.
        preferences.saveServers({server(3)});
        QTRY_VERIFY(!preferences.isWritingSecrets());
        QVERIFY(store.flush());
        preferences.setServer(server(3));
        QTRY_VERIFY(!preferences.isWritingSecrets());
        QVERIFY(!keychain.entries.value(PreferencesService::kServerSecrets).contains(QStringLiteral("other-secret")));
    }

    void aKillBetweenKeychainAndFileLeavesOneWholeCatalogue_data()
    {
        QTest::addColumn<int>("keychainLatency");
        QTest::addColumn<int>("killAfter");
        QTest::newRow("keychain written, file not yet") << 0 << 50;
        QTest::newRow("keychain write still under way") << 300 << 50;
    }
    void aKillBetweenKeychainAndFileLeavesOneWholeCatalogue()
    {
        // A catalogue whose password for server 1 changed is saved, and the process dies
        // `killAfter` ms later while its two stores are one write apart. The next start must
        // read one whole catalogue, never a record of one with the secret of the other.
        QFETCH(int, keychainLatency);
        QFETCH(int, killAfter);
        const QList<ServerModel> older{server(1, QStringLiteral("old-secret")), server(2)};
        ServerModel renamed = server(1, QStringLiteral("new-secret"));
        renamed.name = QStringLiteral("Renamed");
        const QList<ServerModel> newer{renamed};
        test::FakeSecureStore keychain;
        {
            JsonFileKeyValueStore store(path());
            PreferencesService preferences(store, keychain);
            await(preferences.init());
            preferences.saveServers(older);
            QTRY_VERIFY(!preferences.isWritingSecrets());
            QVERIFY(store.flush());
            keychain.writeLatencies = {keychainLatency};
            preferences.saveServers(newer);
            QTest::qWait(killAfter);
            // The kill: what the file holds now is what the next start reads.
            QVERIFY(QFile::copy(path(), path() + QStringLiteral(".killed")));
            QTRY_VERIFY(!preferences.isWritingSecrets());
        }
        QFile::remove(path());
        QVERIFY(QFile::rename(path() + QStringLiteral(".killed"), path()));
        JsonFileKeyValueStore store(path());
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        const QList<ServerModel> loaded = preferences.loadServers();
        QVERIFY2(loaded == older || loaded == newer,
                 qPrintable(loaded.value(0).name + QLatin1Char(' ') + loaded.value(0).password));
    }

    void anEntryOfTheOlderFormatStillServes()
    {
        // Before sets had tags the entry was a bare id -> password object and the file named no set.
        test::FakeSecureStore keychain;
        keychain.entries.insert(PreferencesService::kServerSecrets, QStringLiteral(R"({"5":"legacy-secret"})"));
        JsonFileKeyValueStore store(path());
        await(store.open());
        store.setValue(PreferencesService::kServer,
                       QStringLiteral("{\"id\":5,\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_address\":"
                                      "\"a\",\"username\":\"u\",\"status\":1,\"ipAddress\":null}"));
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        QCOMPARE(preferences.getServer()->password, QStringLiteral("legacy-secret"));
        // The next write moves the entry to the tagged form, and the file names its set.
        preferences.saveServers({server(6)});
        QTRY_VERIFY(!preferences.isWritingSecrets());
        QVERIFY(keychain.entries.value(PreferencesService::kServerSecrets).startsWith(QStringLiteral(R"({"sets":)")));
        QVERIFY(store.stringValue(PreferencesService::kServerSecretsTag));
        QCOMPARE(preferences.getServer()->password, QStringLiteral("legacy-secret"));
    }

    void aSlowSecretsWriteNeverLandsAfterANewerOne()
    {
        // The first keychain write is slow, the second fast: written side by side, the older
        // set would land last and the chosen server's secret would be lost.
        test::FakeSecureStore keychain;
        keychain.writeLatencies = {80, 0};
        JsonFileKeyValueStore store(path());
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        preferences.setServer(server(1, QStringLiteral("first-secret")));
        preferences.setServer(server(2, QStringLiteral("second-secret")));
        preferences.setServer(server(3, QStringLiteral("third-secret")));
        QTRY_VERIFY(!preferences.isWritingSecrets());
        const QString stored = keychain.entries.value(PreferencesService::kServerSecrets);
        const QJsonObject newest = QJsonDocument::fromJson(stored.toUtf8())[QStringLiteral("sets")][0].toObject();
        const QJsonObject third{{QStringLiteral("3"), QStringLiteral("third-secret")}};
        QVERIFY2(newest[QStringLiteral("secrets")].toObject() == third, qPrintable(stored));
        QVERIFY2(!stored.contains(QStringLiteral("second-secret")), qPrintable(stored));
        // The set in between was superseded before it was written: two writes, not three.
        QCOMPARE(keychain.log.count(QStringLiteral("write ") + PreferencesService::kServerSecrets), 2);
    }

    void serverWithoutItsSecretReadsAsMalformed()
    {
        test::FakeSecureStore keychain;
        JsonFileKeyValueStore store(path());
        await(store.open());
        store.setValue(PreferencesService::kServer,
                       QStringLiteral("{\"id\":5,\"name\":\"n\",\"flag\":\"f\",\"country\":\"c\",\"server_address\":"
                                      "\"a\",\"username\":\"u\",\"status\":1,\"ipAddress\":null}"));
        store.setValue(PreferencesService::kServerCache, QStringLiteral("[{\"id\":5}]"));
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        QVERIFY_THROWS_EXCEPTION(TypeError, preferences.getServer());
        QVERIFY_THROWS_EXCEPTION(TypeError, preferences.loadServers());
        store.setValue(PreferencesService::kServerCache, QStringLiteral("not json"));
        QVERIFY_THROWS_EXCEPTION(FormatError, preferences.loadServers());
    }

    void malformedUserReadsAsNone_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << QStringLiteral("{oops");
        QTest::newRow("not an object") << QStringLiteral("[1,2]");
        QTest::newRow("missing email") << QStringLiteral("{\"id\":1}");
    }
    void malformedUserReadsAsNone()
    {
        QFETCH(QString, stored);
        test::FakeSecureStore keychain;
        JsonFileKeyValueStore store(path());
        await(store.open());
        store.setValue(PreferencesService::kUser, stored);
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        QVERIFY(!preferences.getUser());
    }

    void userRoundTrip()
    {
        test::FakeSecureStore keychain;
        JsonFileKeyValueStore store(path());
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        UserModel user;
        user.id = 42;
        user.email = QStringLiteral("ada@example.com");
        user.firstName = QStringLiteral("Ada");
        user.registeredBy = RegistrationSource::Google;
        preferences.setUser(user);
        QCOMPARE(preferences.getUser(), user);
    }

    void vpnStartTime_data()
    {
        using namespace std::chrono;
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("now-ish") << qint64(1765790000123456) << qint64(1765790000123);
        QTest::newRow("epoch") << qint64(0) << qint64(0);
        QTest::newRow("one microsecond before 1970") << qint64(-1) << qint64(-1);
        QTest::newRow("1.5 ms before 1970") << qint64(-1500) << qint64(-2);
    }
    void vpnStartTime()
    {
        QFETCH(qint64, microseconds);
        QFETCH(qint64, stored);
        test::FakeSecureStore keychain;
        {
            JsonFileKeyValueStore store(path());
            PreferencesService preferences(store, keychain);
            await(preferences.init());
            preferences.setVpnStartTime(std::chrono::system_clock::time_point(std::chrono::microseconds(microseconds)));
            QCOMPARE(preferences.getVpnStartTime(), stored);
        }
        JsonFileKeyValueStore store(path());
        PreferencesService preferences(store, keychain);
        await(preferences.init());
        QCOMPARE(preferences.getVpnStartTime(), stored);
        preferences.resetVpnStartTime();
        QVERIFY(!preferences.getVpnStartTime());
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
