// The command line with real processes: the built veln-vpn against the development backend, the
// real Secret Service (a private keyring) and a scripted charon on a VICI socket standing in for
// the tunnel, once with no copy of the app running (the command runs without a window) and once
// with the window's copy running (the command goes to it over the single-instance socket).
// Run inside the tunnel lab (tst_command_line_e2e, tests/e2e/run-e2e.sh), the catalogue is the
// lab's and the program drives the lab's real client charon: --connect brings a real tunnel up.
#include "support/child_process.h"
#include "config/app_config.h"
#include "dev_backend.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/vici_vpn_facility.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client.h"
#include "support/fake_charon.h"
#include "support/net/recording_analytics_service.h"
#include "support/await.h"
#include "support/private_keyring.h"
#include "support/tunnel_lab.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace veln;
using namespace veln::test;
using veln::dev::DevBackend;

namespace {

constexpr int kCommandTimeoutMs = 90000;
constexpr int kStartTimeoutMs = 30000;
// Generous bound for the lab's tunnel to be gone once terminated.
constexpr int kTunnelMs = 20000;

const QByteArray kName = ViciVpnFacility::connectionName;

struct Run
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

ViciMessage success()
{
    ViciMessage message;
    message.set("success", "yes");
    return message;
}

ViciMessage updown(bool up)
{
    ViciMessage message;
    if (up)
        message.set("up", "yes");
    ViciMessage &sa = message.section(kName);
    sa.set("uniqueid", "1");
    sa.set("state", up ? "ESTABLISHED" : "DELETING");
    return message;
}

// A charon whose tunnels come up when initiated and go down when terminated.
class WorkingCharon : public FakeCharon
{
public:
    explicit WorkingCharon(const QString &path) : FakeCharon(path)
    {
        script = [this](const ViciPacket &packet) -> QByteArray {
            if (packet.name == "version") {
                ViciMessage answer;
                answer.set("daemon", "charon");
                answer.set("version", "5.9.8");
                return FakeCharon::answer(answer);
            }
            if (packet.name == "initiate") {
                up = true;
                emitEvent("ike-updown", updown(true));
                emitEvent("child-updown", updown(true));
            } else if (packet.name == "terminate") {
                up = false;
                emitEvent("child-updown", updown(false));
                emitEvent("ike-updown", updown(false));
            } else if (packet.name == "list-sas" && up) {
                ViciMessage listed;
                ViciMessage &sa = listed.section(kName);
                sa.set("uniqueid", "1");
                sa.set("state", "ESTABLISHED");
                sa.set("remote-host", "127.0.0.1");
                sa.section("child-sas").section(kName + "-1").set("state", "INSTALLED");
                return ViciPacket{ViciPacket::Event, "list-sa", listed}.encode() + FakeCharon::answer(ViciMessage());
            }
            return FakeCharon::answer(success());
        };
    }

    bool up = false;
};

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    DevBackend m_backend;
    std::optional<TunnelLab> m_lab;
    std::unique_ptr<WorkingCharon> m_charon; // without the lab

    bool tunnelUp() const { return m_lab ? m_lab->clientSa(kName).has_value() : m_charon->up; }
    // The server --connect names, as a person might type it, and what it is.
    QStringList wantedServer() const
    {
        return m_lab ? QStringList{QStringLiteral("lab"), QStringLiteral("TWO")}
                     : QStringList{QStringLiteral("new"), QStringLiteral("YORK")};
    }
    qint64 wantedId() const { return m_lab ? 9002 : 3; }
    QString wantedName() const { return m_lab ? QStringLiteral("Lab Two") : QStringLiteral("New York"); }

    QString path(const QString &name) const { return m_folder.filePath(name); }
    // The build's program: beside tests/ (this test) or beside tests/e2e/ (its lab variant).
    static QString program()
    {
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString &candidate : {QStringLiteral("../host/veln-vpn"), QStringLiteral("../../host/veln-vpn")}) {
            if (QFileInfo::exists(here.filePath(candidate)))
                return QDir::cleanPath(here.filePath(candidate));
        }
        return here.filePath(QStringLiteral("../host/veln-vpn"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.path());
        env.insert(QStringLiteral("VELN_CONFIG"), path(QStringLiteral("config.json")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        env.remove(QStringLiteral("VELN_VERBOSE"));
        return env;
    }

    // veln-vpn with these arguments, to its end; the test's event loop keeps serving the
    // backend and charon meanwhile.
    Run veln(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program(), arguments);
        Run run;
        if (!process.waitForStarted())
            return run;
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kCommandTimeoutMs)) {
            stopChild(process);
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.output = process.readAllStandardOutput();
        run.errors = process.readAllStandardError();
        return run;
    }

    static QJsonObject object(const Run &run) { return QJsonDocument::fromJson(run.output).object(); }

    void signIn()
    {
        QFile file(path(QStringLiteral("config.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const AppConfig config =
            AppConfig::fromJson(mergeJson(AppConfig::defaults(), QJsonDocument::fromJson(file.readAll()).object()));
        KeychainSecureStore store(config.keychainService);
        RecordingAnalyticsService analytics;
        AuthService auth(analytics, std::make_unique<HttpClient>(HttpClientOptions::fromConfig(config)), store, nullptr);
        await(auth.init());
        const QString email = QStringLiteral("cli@example.com");
        await(auth.loginWithEmail(email));
        await(auth.verifyCode(QStringLiteral("531864"), email));
        QVERIFY(auth.session());
    }

    // Connects by name, reads the status back and disconnects: the same road whichever process
    // does the work.
    void connectStatusDisconnect()
    {
        const qsizetype intents = m_backend.connectionIntents().size();
        // Two words unquoted, in another letter case.
        const Run connected = veln(QStringList{QStringLiteral("--connect")} + wantedServer());
        QVERIFY2(connected.exitCode == 0, connected.errors.constData());
        QVERIFY2(connected.output.contains("Connected to " + wantedName().toUtf8()), connected.output.constData());
        QVERIFY(tunnelUp());
        // The backend heard of the connection before the command ended.
        QCOMPARE(m_backend.connectionIntents().size(), intents + 1);
        QCOMPARE(m_backend.connectionIntents().last().serverId, wantedId());

        const Run status = veln({QStringLiteral("--status"), QStringLiteral("--json")});
        QCOMPARE(status.exitCode, 0);
        const QJsonObject now = object(status);
        QCOMPARE(now.value(QStringLiteral("status")).toString(), QStringLiteral("connected"));
        QCOMPARE(now.value(QStringLiteral("signedIn")).toBool(), true);
        QCOMPARE(now.value(QStringLiteral("server")).toObject().value(QStringLiteral("id")).toInteger(), wantedId());
        QCOMPARE(now.value(QStringLiteral("server")).toObject().value(QStringLiteral("name")).toString(), wantedName());
        const QDateTime since =
            QDateTime::fromString(now.value(QStringLiteral("connectedSince")).toString(), Qt::ISODate);
        QVERIFY2(since.isValid() && since <= QDateTime::currentDateTimeUtc().addSecs(1), status.output.constData());

        const Run down = veln({QStringLiteral("--disconnect")});
        QVERIFY2(down.exitCode == 0, down.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!tunnelUp(), kTunnelMs);
        const Run after = veln({QStringLiteral("--status"), QStringLiteral("--json")});
        QCOMPARE(after.exitCode, 0);
        QCOMPARE(object(after).value(QStringLiteral("status")).toString(), QStringLiteral("disconnected"));
        QVERIFY(object(after).value(QStringLiteral("connectedSince")).isNull());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(program()))
            QSKIP("veln-vpn is not built");
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_lab = TunnelLab::fromEnvironment();
        QVERIFY2(m_lab || !qEnvironmentVariableIsSet("VELN_E2E_LAB"),
                 "VELN_E2E_LAB names no lab built by tunnel-lab.sh");
        if (!m_lab && qEnvironmentVariableIsSet("VELN_E2E_SKIP"))
            QSKIP(qPrintable(qEnvironmentVariable("VELN_E2E_SKIP")));
        DevBackend::Options options;
        options.fixedCode = QStringLiteral("531864");
        if (m_lab)
            options.cataloguePath = m_lab->value(QStringLiteral("LAB_DIR")) + QStringLiteral("/servers.json");
        QVERIFY2(m_backend.start(options), qPrintable(m_backend.errorString()));
        const QString vici = m_lab ? m_lab->clientVici() : path(QStringLiteral("charon.vici"));
        // The CA the servers chain to (the lab's); without the lab one CA to load into the
        // scripted charon rather than the system's hundred.
        const QString ca = m_lab ? m_lab->caCertificate() : m_backend.caCertificatePath();
        const QJsonObject overrides{
            {QStringLiteral("dataDirectory"), m_folder.path()},
            {QStringLiteral("keychainService"), QStringLiteral("com.quorvix.desktop.cli-test")},
            {QStringLiteral("vpn"), QJsonObject{{QStringLiteral("backend"), QStringLiteral("vici")},
                                                {QStringLiteral("viciSocket"), vici},
                                                {QStringLiteral("caCertificate"), ca}}},
        };
        QVERIFY(m_backend.writeClientConfig(path(QStringLiteral("config.json")), overrides));
        if (!m_lab) {
            m_charon = std::make_unique<WorkingCharon>(path(QStringLiteral("charon.vici")));
            // The scripted charon is this test, in the machine's own network namespace: the
            // kill switch would block the machine's traffic there. In the lab it is charon's.
            QFile preferences(path(QStringLiteral("preferences.json")));
            QVERIFY(preferences.open(QIODevice::WriteOnly));
            preferences.write(R"({"block_outside_tunnel": false})");
        }
    }

    void usageErrorsExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("two commands") << QStringList{QStringLiteral("--status"), QStringLiteral("--connect")};
        QTest::newRow("no command") << QStringList{QStringLiteral("--json")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--status"), QStringLiteral("--colour")};
        QTest::newRow("json with connect") << QStringList{QStringLiteral("--connect"), QStringLiteral("--json")};
        QTest::newRow("server without connect")
            << QStringList{QStringLiteral("--servers"), QStringLiteral("Frankfurt")};
    }
    void usageErrorsExitWithTwo()
    {
        QFETCH(QStringList, arguments);
        const Run run = veln(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.output.isEmpty());
        QVERIFY2(run.errors.contains("veln-vpn --help"), run.errors.constData());
    }

    void helpListsEveryCommand()
    {
        const Run run = veln({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        for (const char *option : {"--status", "--connect [SERVER]", "--disconnect", "--servers", "--json"})
            QVERIFY2(run.output.contains(option), option);
        QVERIFY(run.errors.isEmpty());
    }

    void withoutASessionCommandsExitWithThree_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("servers") << QStringList{QStringLiteral("--servers"), QStringLiteral("--json")};
        QTest::newRow("connect") << QStringList{QStringLiteral("--connect")};
        QTest::newRow("connect to a server") << QStringList{QStringLiteral("--connect"), QStringLiteral("Frankfurt")};
    }
    void withoutASessionCommandsExitWithThree()
    {
        QFETCH(QStringList, arguments);
        const Run run = veln(arguments);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains("Not signed in"), run.errors.constData());
        QVERIFY(!tunnelUp());
    }

    void statusWithoutASessionSaysSo()
    {
        const Run run = veln({QStringLiteral("--status"), QStringLiteral("--json")});
        QVERIFY2(run.exitCode == 0, run.errors.constData());
        const QJsonObject status = object(run);
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("disconnected"));
        QCOMPARE(status.value(QStringLiteral("signedIn")).toBool(), false);
        QVERIFY(status.value(QStringLiteral("server")).isNull());
        QVERIFY(status.value(QStringLiteral("connectedSince")).isNull());
    }

    void withoutTheAppTheCommandRunsItself()
    {
        signIn();
        const Run servers = veln({QStringLiteral("--servers"), QStringLiteral("--json")});
        QVERIFY2(servers.exitCode == 0, servers.errors.constData());
        const QJsonArray list = QJsonDocument::fromJson(servers.output).array();
        const QJsonObject first = m_lab ? QJsonObject{{QStringLiteral("id"), 9001},
                                                      {QStringLiteral("name"), QStringLiteral("Lab One")},
                                                      {QStringLiteral("country"), QStringLiteral("Germany")}}
                                        : QJsonObject{{QStringLiteral("id"), 1},
                                                      {QStringLiteral("name"), QStringLiteral("Frankfurt")},
                                                      {QStringLiteral("country"), QStringLiteral("Germany")}};
        QVERIFY2(list.size() >= 2, servers.output.constData());
        QCOMPARE(list.at(0).toObject(), first);

        const Run unknown = veln({QStringLiteral("--connect"), QStringLiteral("Atlantis")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.errors.contains("Atlantis"), unknown.errors.constData());
        QVERIFY(!tunnelUp());

        connectStatusDisconnect();
    }

    void withTheAppRunningTheAppDoesTheWork()
    {
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program(), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path(QStringLiteral("veln-vpn.socket"))), kStartTimeoutMs);

        connectStatusDisconnect();
        // The window's copy did the work: its own log tells of each command and of the tunnel.
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("disconnected"), kStartTimeoutMs);
        QVERIFY2(log.contains("CommandLine: connect from another launch"), log.constData());
        QVERIFY2(log.contains("CommandLine: status from another launch"), log.constData());
        QVERIFY2(log.contains("connected"), log.constData());
        QCOMPARE(app.state(), QProcess::Running);

        // A plain launch still brings the window forward.
        const Run plain = veln({});
        QCOMPARE(plain.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("another launch asked for the window"), kStartTimeoutMs);
        stopChild(app);
    }
};

int main(int argc, char **argv)
{
    enterPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_command_line.moc"
