// One copy of Veln VPN per user session, with real processes: the installed program's binary
// started twice, the second handing over to the first and ending; a copy that died leaving its
// socket behind does not stop the next launch from taking over.
#include "support/child_process.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using veln::test::stopChild;

namespace {

constexpr int kStartTimeoutMs = 30000;

// A session of its own: runtime folder, configuration and data in a temporary folder, no
// desktop (offscreen) and no session bus, so nothing outside the test is touched.
class Session
{
public:
    Session()
    {
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(m_folder.filePath(QStringLiteral("config.json")));
        if (config.open(QIODevice::WriteOnly))
            config.write("{\"dataDirectory\": \"" + m_folder.path().toUtf8() + "\"}");
    }

    QString socketPath() const { return m_folder.filePath(QStringLiteral("veln-vpn.socket")); }

    std::unique_ptr<QProcess> launch() const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.path());
        env.insert(QStringLiteral("VELN_CONFIG"), m_folder.filePath(QStringLiteral("config.json")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus")));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program(), {});
        return process;
    }

    static QString program()
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../host/veln-vpn"));
    }

private:
    QTemporaryDir m_folder;
};

// Reads what the process printed so far into `log` and tells whether `text` is in it.
bool printed(QProcess &process, QByteArray &log, const QByteArray &text)
{
    log += process.readAll();
    return log.contains(text);
}

// Someone listens on the socket (a stale socket file refuses connections).
bool answers(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void secondLaunchHandsOverAndEnds();
    void launchAfterACrashTakesOver();
};

void TestSingleInstance::initTestCase()
{
    if (!QFileInfo::exists(Session::program()))
        QSKIP("veln-vpn is not built");
}

void TestSingleInstance::secondLaunchHandsOverAndEnds()
{
    Session session;
    auto first = session.launch();
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(session.socketPath()), kStartTimeoutMs);

    auto second = session.launch();
    QVERIFY(second->waitForFinished(kStartTimeoutMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(second->readAll().contains("already running"), "the second launch says why it ends");

    // The first copy was asked to come forward, and goes on running.
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT(printed(*first, log, "another launch asked for the window"), kStartTimeoutMs);
    QCOMPARE(first->state(), QProcess::Running);

    // Each further launch does the same.
    auto third = session.launch();
    QVERIFY(third->waitForFinished(kStartTimeoutMs));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    stopChild(*first);
}

void TestSingleInstance::launchAfterACrashTakesOver()
{
    Session session;
    auto crashed = session.launch();
    QVERIFY(crashed->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(session.socketPath()), kStartTimeoutMs);
    crashed->kill(); // SIGKILL: nothing cleans the socket up
    QVERIFY(crashed->waitForFinished());
    QVERIFY(QFileInfo::exists(session.socketPath()));
    QVERIFY(!answers(session.socketPath()));

    auto next = session.launch();
    QVERIFY(next->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(answers(session.socketPath()), kStartTimeoutMs);
    // It stays (it is the one copy now) and answers the launch after it.
    auto after = session.launch();
    QVERIFY(after->waitForFinished(kStartTimeoutMs));
    QCOMPARE(after->exitCode(), 0);
    QVERIFY(after->readAll().contains("already running"));
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT(printed(*next, log, "another launch asked for the window"), kStartTimeoutMs);
    QCOMPARE(next->state(), QProcess::Running);
    stopChild(*next);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
