// Stored data against SIGKILL at random moments. A child process (this executable, started in
// writer mode) rewrites one kind of stored data as fast as it can, each generation a complete new
// state whose every value carries the generation, and reports each generation it has committed.
// The test kills it a few hundred times and after each kill reads what is stored, as the next
// start would: it must be one complete state, the last one the writer reported or the one it was
// committing, never a torn, empty, mixed or rolled-back one.
//
// The rows: the preferences file (with the cached server catalogue, and no temporary left behind
// once a store opened it again), the sign-in session in the real Secret Service (the test runs
// itself in a private keyring, see enterPrivateKeyring), and the server catalogue as the
// preferences service keeps it: records in the file, their secrets in the keychain.
#include "plugins/json_file_key_value_store.h"
#include "plugins/keychain_secure_store.h"
#include "services/auth/session_storage.h"
#include "services/preferences_service.h"
#include "utils/errors.h"
#include "support/await.h"
#include "support/private_keyring.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace veln;
using veln::test::await;

namespace {

const char *const kWriterKind = "VELN_CRASH_WRITER";
const char *const kWriterPath = "VELN_CRASH_WRITER_PATH";
const QString kPreferences = QStringLiteral("preferences file");
const QString kSession = QStringLiteral("session in the keychain");
const QString kCatalogue = QStringLiteral("server catalogue");

void report(qint64 generation)
{
    std::printf("%lld\n", static_cast<long long>(generation));
    std::fflush(stdout);
}

// --- the preferences file ---------------------------------------------------------------------

QJsonArray catalogue(qint64 generation)
{
    QJsonArray servers;
    for (int i = 0; i < 40; ++i) {
        servers.append(QJsonObject{{QStringLiteral("id"), i},
                                   {QStringLiteral("name"), QStringLiteral("Server %1 of %2").arg(i).arg(generation)},
                                   {QStringLiteral("server_address"),
                                    QStringLiteral("s%1.g%2.vpn.example").arg(i).arg(generation)}});
    }
    return servers;
}

QString email(qint64 generation)
{
    return QStringLiteral("user%1@example.com").arg(generation);
}

int writePreferences(const QString &folder)
{
    JsonFileKeyValueStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
    await(store.open());
    qint64 generation = 0;
    if (const auto stored = store.value(QStringLiteral("generation")))
        generation = std::get<qint64>(*stored);
    for (;;) {
        ++generation;
        store.setValue(QStringLiteral("generation"), generation);
        store.setValue(QStringLiteral("email"), email(generation));
        store.setValue(QStringLiteral("server_cache_v3"),
                       QString::fromUtf8(QJsonDocument(catalogue(generation)).toJson(QJsonDocument::Compact)));
        if (!store.flush())
            return 1;
        report(generation);
    }
}

// --- the session in the keychain --------------------------------------------------------------

// Every value of a generation's session names the generation.
SessionModel sessionOf(qint64 generation)
{
    return SessionModel{QStringLiteral("access-%1").arg(generation),
                        SessionModel::instantFromEpochMs(1'900'000'000'000 + generation),
                        QStringLiteral("refresh-%1").arg(generation),
                        SessionModel::instantFromEpochMs(1'950'000'000'000 + generation)};
}

qint64 generationOf(const SessionModel &session)
{
    return session.accessToken.mid(QStringLiteral("access-").size()).toLongLong();
}

// One keychain service per test run, named after the folder the run writes in.
QString keychainService(const QString &folder)
{
    return QStringLiteral("veln-crash-") + QDir(folder).dirName();
}

int writeSessions(const QString &folder)
{
    KeychainSecureStore keychain(keychainService(folder));
    SessionStorage storage(keychain);
    qint64 generation = 0;
    if (const std::optional<SessionModel> stored = await(storage.readSession()))
        generation = generationOf(*stored);
    for (;;) {
        ++generation;
        await(storage.saveSession(sessionOf(generation)));
        report(generation);
    }
}

// --- the server catalogue: records in the file, secrets in the keychain ------------------------

constexpr int kServers = 20;

// Every server of a generation names the generation, and so does its secret. The catalogue keeps
// its ids from one generation to the next (each password rotates); the chosen server is a new
// one each time, so that a record and a secret of different generations show as such.
ServerModel serverOf(qint64 generation, int id)
{
    ServerModel server;
    server.id = id;
    server.name = QStringLiteral("Server %1 of %2").arg(id).arg(generation);
    server.flag = QStringLiteral("https://cdn.example/flags/de.svg");
    server.country = QStringLiteral("Germany");
    server.serverAddress = QStringLiteral("s%1.vpn.example").arg(id);
    server.username = QStringLiteral("user%1").arg(id);
    server.password = QStringLiteral("secret %1 of %2").arg(id).arg(generation);
    server.status = true;
    return server;
}

QList<ServerModel> catalogueOf(qint64 generation)
{
    QList<ServerModel> servers;
    for (int id = 1; id <= kServers; ++id)
        servers << serverOf(generation, id);
    return servers;
}

ServerModel chosenOf(qint64 generation)
{
    return serverOf(generation, 1000 + int(generation));
}

qint64 generationOf(const ServerModel &server)
{
    return server.name.section(QLatin1Char(' '), -1).toLongLong();
}

int writeCatalogues(const QString &folder)
{
    JsonFileKeyValueStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
    KeychainSecureStore keychain(keychainService(folder));
    PreferencesService preferences(store, keychain);
    await(preferences.init());
    qint64 generation = 0;
    try {
        if (const auto chosen = preferences.getServer())
            generation = generationOf(*chosen);
    } catch (const VelnError &) {
    }
    for (;;) {
        ++generation;
        preferences.saveServers(catalogueOf(generation));
        preferences.setServer(chosenOf(generation));
        while (preferences.isWritingSecrets())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!store.flush())
            return 1;
        report(generation);
    }
}

// What a kill left, as the next start reads it.
struct Found
{
    qint64 generation = 0; // 0: nothing stored
    QString fault;         // empty: one whole state
};

Found inspectPreferences(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("preferences.json"));
    Found found;
    QFile file(path);
    if (!file.exists())
        return found;
    if (!file.open(QIODevice::ReadOnly)) {
        found.fault = QStringLiteral("unreadable");
        return found;
    }
    QJsonParseError error;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError) {
        found.fault = QStringLiteral("not JSON: ") + error.errorString();
        return found;
    }
    found.generation =
        state.value(QStringLiteral("generation")).toObject().value(QStringLiteral("$int")).toString().toLongLong();
    if (state.value(QStringLiteral("email")).toString() != email(found.generation)
        || QJsonDocument::fromJson(state.value(QStringLiteral("server_cache_v3")).toString().toUtf8()).array()
               != catalogue(found.generation)) {
        found.fault = QStringLiteral("mixed generations");
    }
    // The next start (the next writer, or this store) removes what a kill left behind.
    JsonFileKeyValueStore reopened(path);
    await(reopened.open());
    if (!QDir(folder).entryList({QStringLiteral("preferences.json.*")}, QDir::Files).isEmpty())
        found.fault = QStringLiteral("a temporary file is left behind");
    return found;
}

Found inspectSession(const QString &folder)
{
    KeychainSecureStore keychain(keychainService(folder));
    Found found;
    const std::optional<SessionModel> stored = await(SessionStorage(keychain).readSession());
    if (!stored)
        return found;
    found.generation = generationOf(*stored);
    if (*stored != sessionOf(found.generation)) {
        found.fault = QStringLiteral("mixed generations: %1, %2, expiries of %3 and %4")
                          .arg(stored->accessToken, stored->refreshToken)
                          .arg(stored->expiresAt.toMSecsSinceEpoch() - 1'900'000'000'000)
                          .arg(stored->refreshExpiresAt.toMSecsSinceEpoch() - 1'950'000'000'000);
    }
    return found;
}

Found inspectCatalogue(const QString &folder)
{
    JsonFileKeyValueStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
    KeychainSecureStore keychain(keychainService(folder));
    PreferencesService preferences(store, keychain);
    await(preferences.init());
    Found found;
    try {
        const QList<ServerModel> servers = preferences.loadServers();
        const std::optional<ServerModel> chosen = preferences.getServer();
        if (servers.isEmpty()) {
            if (chosen)
                found.fault = QStringLiteral("a chosen server without its catalogue");
            return found;
        }
        // Saved one after the other: the catalogue of a generation may be stored with the
        // previous generation's choice (none before the first), each record whole with its own
        // secret.
        found.generation = generationOf(servers.value(0));
        const qint64 chosenGeneration = chosen ? generationOf(*chosen) : 0;
        if (servers != catalogueOf(found.generation)
            || (chosenGeneration != found.generation && chosenGeneration != found.generation - 1)
            || (chosen && *chosen != chosenOf(chosenGeneration))) {
            found.fault = QStringLiteral("mixed generations: chosen \"%1\" with \"%2\", first \"%3\" with \"%4\"")
                              .arg(chosen ? chosen->name : QString(), chosen ? chosen->password : QString(),
                                   servers.value(0).name, servers.value(0).password);
        }
    } catch (const VelnError &error) {
        found.fault = QStringLiteral("records without their secrets: ") + error.message();
    }
    return found;
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void survivesSigkill_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("kills");
        QTest::newRow("preferences file") << kPreferences << 200;
        QTest::newRow("session in the keychain") << kSession << 200;
        QTest::newRow("server catalogue") << kCatalogue << 200;
    }

    void survivesSigkill()
    {
        QFETCH(QString, kind);
        QFETCH(int, kills);
        QTemporaryDir dir;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        qInfo("random moments from seed %u", seed);

        qint64 committed = 0; // the last generation known to be stored
        QStringList faults;
        for (int round = 0; round < kills; ++round) {
            QProcess writer;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kWriterKind), kind);
            environment.insert(QString::fromLatin1(kWriterPath), dir.path());
            writer.setProcessEnvironment(environment);
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            // Killed at a random moment in its life, mostly while it is writing: sometimes
            // during start-up, sometimes after some generations.
            const int pause = int(random.bounded(25));
            if (random.bounded(4) != 0)
                QVERIFY2(writer.waitForReadyRead(30000), "the writer reported nothing");
            QThread::msleep(pause);
            writer.kill();
            QVERIFY(writer.waitForFinished(30000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            qint64 reported = committed;
            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                bool ok = false;
                const qint64 n = line.toLongLong(&ok);
                if (ok)
                    reported = n;
            }

            Found found = kind == kPreferences ? inspectPreferences(dir.path())
                          : kind == kSession   ? inspectSession(dir.path())
                                               : inspectCatalogue(dir.path());
            // Reported means committed; the one after may have been committed unreported.
            if (found.fault.isEmpty() && found.generation != reported && found.generation != reported + 1) {
                found.fault =
                    found.generation == 0
                        ? QStringLiteral("nothing stored after generation %1 was reported").arg(reported)
                        : QStringLiteral("generation %1 stored, %2 reported").arg(found.generation).arg(reported);
            }
            if (!found.fault.isEmpty())
                faults << QStringLiteral("kill %1: %2").arg(round + 1).arg(found.fault);
            committed = qMax(found.generation, reported);
        }
        qInfo("%s: %d kills, last generation %lld, %lld faulty states", qPrintable(kind), kills, committed,
              static_cast<long long>(faults.size()));
        QVERIFY(committed > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join(QLatin1Char('\n'))));
    }
};

int main(int argc, char **argv)
{
    veln::test::enterPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    const QString kind = qEnvironmentVariable(kWriterKind);
    if (!kind.isEmpty()) {
        const QString folder = qEnvironmentVariable(kWriterPath);
        if (kind == kPreferences)
            return writePreferences(folder);
        return kind == kSession ? writeSessions(folder) : writeCatalogues(folder);
    }
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_safety.moc"
