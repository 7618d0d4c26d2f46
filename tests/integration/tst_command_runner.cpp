// The commands against the providers the window binds to, on a scripted VPN facility and the
// development backend: which server --connect takes, when it counts as done or failed, a change
// of server, --disconnect, and --status while the tunnel moves.
#include "support/test_translator.h"
#include "provider_test_fixture.h"

#include "command_line/command_runner.h"
#include "i18n/translator.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace veln;
using namespace veln::test;

namespace {

using Action = CommandLineRequest::Action;

// Runs a command to its end into `answer`, beside the test (which plays the facility meanwhile).
QCoro::Task<void> runInto(QPointer<ProviderTree> tree, CommandLineRequest request,
                          std::optional<CommandLineAnswer> *answer)
{
    auto answered = CommandRunner::run(tree, std::move(request), &test::testTranslator());
    *answer = co_await std::move(answered);
}

QString line(const QString &key, const QVariantMap &arguments = {})
{
    return test::testTranslator().translate(key, arguments) + QLatin1Char('\n');
}

} // namespace

class TestCommandRunner : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProviderWorld> m_world;

    VpnProvider &vpn() { return m_world->tree->vpnProvider(); }
    FakeVpnFacility &facility() { return m_world->vpnFacility; }

    CommandLineAnswer run(CommandLineRequest request)
    {
        return await(CommandRunner::run(m_world->tree.get(), std::move(request), &test::testTranslator()));
    }

    void signIn()
    {
        UserProvider &user = m_world->tree->userProvider();
        QVERIFY(await(user.loginWithEmail(kEmail)));
        QVERIFY(await(user.verifyCode(kFixedCode, kEmail)));
        QVERIFY(user.isAuthorized());
    }

    // A tunnel up to the server `id`, and the facility's record of calls cleared.
    void connectedTo(qint64 id)
    {
        facility().followThrough = true;
        const CommandLineAnswer answer = run({Action::Connect, false, QString::number(id)});
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(vpn().status(), VpnStatus::Connected);
        facility().connectCalls.clear();
        facility().disconnectCalls = 0;
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ProviderWorld>();
        QVERIFY2(m_world->start(), qPrintable(m_world->backend->errorString()));
        m_world->tree->build();
    }

    void cleanup() { m_world.reset(); }

    void connect_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("connectedBefore"); // 0: disconnected
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("comesUp"); // else the attempt falls back to disconnected
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("connectCalls");
        QTest::addColumn<int>("disconnectCalls");
        QTest::addColumn<qint64>("serverAfter"); // 0: none chosen

        // The demo catalogue: 1 Frankfurt, 2 Amsterdam, 3 New York, ...
        QTest::newRow("the chosen server: the catalogue's first")
            << true << qint64(0) << QString() << true << 0 << 1 << 0 << qint64(1);
        QTest::newRow("by name in any case")
            << true << qint64(0) << QStringLiteral("amsterDAM") << true << 0 << 1 << 0 << qint64(2);
        QTest::newRow("by id") << true << qint64(0) << QStringLiteral("3") << true << 0 << 1 << 0 << qint64(3);
        QTest::newRow("no such server") << true << qint64(0) << QStringLiteral("Atlantis") << true << 1 << 0 << 0
                                        << qint64(1);
        QTest::newRow("the attempt fails")
            << true << qint64(0) << QStringLiteral("Amsterdam") << false << 1 << 1 << 0 << qint64(2);
        QTest::newRow("already connected to it")
            << true << qint64(2) << QStringLiteral("Amsterdam") << true << 0 << 0 << 0 << qint64(2);
        QTest::newRow("connected to another: changes server")
            << true << qint64(1) << QStringLiteral("Amsterdam") << true << 0 << 1 << 1 << qint64(2);
        QTest::newRow("not signed in") << false << qint64(0) << QStringLiteral("Amsterdam") << true << 3 << 0 << 0
                                       << qint64(0);
    }
    void connect()
    {
        QFETCH(bool, signedIn);
        QFETCH(qint64, connectedBefore);
        QFETCH(QString, wanted);
        QFETCH(bool, comesUp);
        QFETCH(int, exitCode);
        QFETCH(int, connectCalls);
        QFETCH(int, disconnectCalls);
        QFETCH(qint64, serverAfter);

        if (signedIn)
            signIn();
        // Once signed in, the controller picks the catalogue's first server when none is chosen.
        QTRY_VERIFY(!signedIn || vpn().server());
        if (connectedBefore)
            connectedTo(connectedBefore);

        facility().followThrough = comesUp;
        std::optional<CommandLineAnswer> answer;
        auto running = runInto(m_world->tree.get(), {Action::Connect, false, wanted}, &answer);
        if (!comesUp) {
            // The daemon takes the attempt up and gives it up again.
            QTRY_COMPARE(facility().connectCalls.size(), 1);
            facility().report(FacilityState::Connecting);
            facility().report(FacilityState::Error);
        }
        QTRY_VERIFY(answer);
        QCOMPARE(answer->exitCode, exitCode);
        QCOMPARE(facility().connectCalls.size(), connectCalls);
        QCOMPARE(facility().disconnectCalls, disconnectCalls);
        QCOMPARE(vpn().server() ? vpn().server()->id : 0, serverAfter);
        QCOMPARE(vpn().status(), exitCode == 0
                                     ? VpnStatus::Connected
                                     : VpnStatus(connectedBefore ? VpnStatus::Connected : VpnStatus::Disconnected));
        if (exitCode == 0) {
            QVERIFY(answer->errors.isEmpty());
            QCOMPARE(answer->output.section(QLatin1Char('\n'), 0, 0),
                     test::testTranslator().translate(QStringLiteral("cli_status_connected"),
                                                      QVariantMap{{QStringLiteral("server"), vpn().server()->name},
                                                                  {QStringLiteral("since"),
                                                                   test::testTranslator().currentLocale().toString(
                                                                       vpn().connectedSince()->toLocalTime(),
                                                                       QLocale::ShortFormat)}}));
        } else if (exitCode == 3) {
            QCOMPARE(answer->errors, line(QStringLiteral("cli_not_signed_in")));
        } else if (comesUp) {
            QCOMPARE(answer->errors, line(QStringLiteral("cli_unknown_server"), {{QStringLiteral("server"), wanted}}));
        } else {
            QCOMPARE(answer->errors, line(QStringLiteral("cli_connect_failed"),
                                          {{QStringLiteral("server"), QStringLiteral("Amsterdam")}}));
        }
    }

    void disconnect_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("disconnectCalls");
        QTest::newRow("connected") << true << 1;
        QTest::newRow("already disconnected") << false << 0;
    }
    void disconnect()
    {
        QFETCH(bool, connected);
        QFETCH(int, disconnectCalls);
        signIn();
        if (connected)
            connectedTo(2);
        const CommandLineAnswer answer = run({Action::Disconnect, false, {}});
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.output, line(QStringLiteral("cli_status_disconnected")));
        QCOMPARE(facility().disconnectCalls, disconnectCalls);
        QCOMPARE(vpn().status(), VpnStatus::Disconnected);
        QVERIFY(!vpn().connectedSince());
    }

    // The status is the tunnel's as the facility last reported it, also between two states.
    void statusFollowsTheTunnel()
    {
        signIn();
        facility().followThrough = false;
        QTRY_VERIFY(vpn().server());
        const auto status = [this] {
            const CommandLineAnswer answer = run({Action::Status, true, {}});
            return QJsonDocument::fromJson(answer.output.toUtf8()).object();
        };
        QCOMPARE(status().value(QStringLiteral("status")).toString(), QStringLiteral("disconnected"));
        facility().report(FacilityState::Connecting);
        QTRY_COMPARE(vpn().status(), VpnStatus::Connecting);
        QCOMPARE(status().value(QStringLiteral("status")).toString(), QStringLiteral("connecting"));
        QVERIFY(status().value(QStringLiteral("connectedSince")).isNull());
        facility().report(FacilityState::Connected);
        QTRY_VERIFY(vpn().connectedSince());
        const QJsonObject up = status();
        QCOMPARE(up.value(QStringLiteral("status")).toString(), QStringLiteral("connected"));
        QCOMPARE(up.value(QStringLiteral("server")).toObject().value(QStringLiteral("id")).toInteger(),
                 vpn().server()->id);
        QCOMPARE(QDateTime::fromString(up.value(QStringLiteral("connectedSince")).toString(), Qt::ISODate),
                 vpn().connectedSince()->addMSecs(-vpn().connectedSince()->time().msec()));
    }

    void serversNeedASession()
    {
        QCOMPARE(run({Action::Servers, true, {}}).exitCode, 3);
        signIn();
        // The chosen server (the catalogue's first, picked after the sign-in) is marked.
        QTRY_VERIFY(vpn().server());
        const CommandLineAnswer answer = run({Action::Servers, false, {}});
        QCOMPARE(answer.exitCode, 0);
        QVERIFY2(answer.output.startsWith(QLatin1String("* 1  Frankfurt  Germany\n  2  Amsterdam")),
                 qPrintable(answer.output));
        QVERIFY(!answer.output.contains(QLatin1String("demo-password")));
        // The backend down: the cached catalogue answers.
        dev::DevFault unavailable;
        unavailable.status = 503;
        m_world->backend->setFault(QStringLiteral("/backend/vpn-servers"), unavailable);
        QCOMPARE(run({Action::Servers, false, {}}).output, answer.output);
    }
};

QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_command_runner.moc"
