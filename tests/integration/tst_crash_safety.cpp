// Stored data against SIGKILL at random moments: a child process (this executable, started in
// writer mode) rewrites the preferences, the cached server catalogue included, as fast as it
// can; the test kills it a few hundred times and after each kill checks that the file holds one
// complete state, the last one the writer reported or the one it was committing, never a torn,
// empty, mixed or rolled-back one, and that a store opened afterwards leaves no temporary behind.
#include "plugins/json_file_key_value_store.h"
#include "support/await.h"

#include <QDir>
#include <QElapsedTimer>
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

const char *const kWriterPath = "VELN_CRASH_WRITER_PATH";

// Everything one generation writes: each value carries the generation, so that a file mixing
// two generations is seen.
QJsonArray catalogue(qint64 generation)
{
    QJsonArray servers;
    for (int i = 0; i < 40; ++i) {
        servers.append(QJsonObject{{QStringLiteral("id"), i},
                                   {QStringLiteral("name"), QStringLiteral("Server %1 of %2").arg(i).arg(generation)},
                                   {QStringLiteral("server_address"), QStringLiteral("s%1.g%2.vpn.example").arg(i).arg(generation)}});
    }
    return servers;
}

QString email(qint64 generation) { return QStringLiteral("user%1@example.com").arg(generation); }

// The writer: continues from what the file holds and reports each committed generation on stdout.
int runWriter(const QString &path)
{
    JsonFileKeyValueStore store(path);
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
        std::printf("%lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void preferencesSurviveSigkill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        qInfo("random moments from seed %u", seed);

        const int kills = 200;
        qint64 committed = 0; // the last generation known to be on disk
        int leftovers = 0;
        for (int round = 0; round < kills; ++round) {
            QProcess writer;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kWriterPath), path);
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

            QFile file(path);
            if (!file.exists()) {
                QCOMPARE(committed, 0); // nothing was ever committed
                continue;
            }
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonObject state = QJsonDocument::fromJson(file.readAll(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.errorString())));
            const qint64 generation = state.value(QStringLiteral("generation")).toObject().value(QStringLiteral("$int")).toString().toLongLong();
            // Reported means committed; the one after may have been committed unreported.
            QVERIFY2(generation == reported || generation == reported + 1,
                     qPrintable(QStringLiteral("round %1: generation %2 on disk, %3 reported").arg(round).arg(generation).arg(reported)));
            QCOMPARE(state.value(QStringLiteral("email")).toString(), email(generation));
            QCOMPARE(QJsonDocument::fromJson(state.value(QStringLiteral("server_cache_v3")).toString().toUtf8()).array(),
                     catalogue(generation));
            committed = generation;

            const QStringList temporaries = QDir(dir.path()).entryList({QStringLiteral("preferences.json.*")}, QDir::Files);
            leftovers += int(temporaries.size());
            // The next start (the next writer, or this store) removes what a kill left behind.
            JsonFileKeyValueStore reopened(path);
            await(reopened.open());
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("preferences.json.*")}, QDir::Files), QStringList());
        }
        qInfo("%d kills, last generation %lld, %d unfinished writes left behind and removed", kills, committed, leftovers);
        QVERIFY(committed > 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kWriterPath)) {
        QCoreApplication app(argc, argv);
        return runWriter(qEnvironmentVariable(kWriterPath));
    }
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_safety.moc"
