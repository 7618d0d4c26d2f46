// The command line's own rules: which launches are commands, what each argument list means, the
// socket's request and answer lines, the JSON documents scripts read, and how a server is named.
#include "support/test_translator.h"
#include "command_line/command_line_answer.h"
#include "command_line/command_line_options.h"
#include "command_line/command_line_request.h"
#include "command_line/command_output.h"

#include <QtTest>

using namespace veln;

using Action = CommandLineRequest::Action;
using Outcome = CommandLineOptions::Outcome;

Q_DECLARE_METATYPE(CommandLineOptions::Outcome)
Q_DECLARE_METATYPE(CommandLineRequest::Action)
Q_DECLARE_METATYPE(CommandLineRequest)

namespace {

ServerModel server(qint64 id, const QString &name, const QString &country)
{
    ServerModel model;
    model.id = id;
    model.name = name;
    model.country = country;
    model.serverAddress = QStringLiteral("192.0.2.1");
    model.username = QStringLiteral("user");
    model.password = QStringLiteral("secret");
    return model;
}

const QList<ServerModel> kCatalogue{
    server(1, QStringLiteral("Frankfurt"), QStringLiteral("Germany")),
    server(2, QStringLiteral("New York"), QStringLiteral("United States")),
    server(30, QStringLiteral("2"), QStringLiteral("Numberland")),
    server(4, QStringLiteral("São Paulo"), QStringLiteral("Brazil")),
};

} // namespace

class TestCommandLineOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("server");

        const auto row = [](const char *name, QStringList arguments, Outcome outcome, Action action = Action::Status,
                            bool json = false, QString server = {}) {
            QTest::newRow(name) << (QStringList{QStringLiteral("veln-vpn")} + arguments) << outcome << action << json
                                << server;
        };
        // Launches that open the window, as they always have.
        row("no arguments", {}, Outcome::Window);
        row("a window option", {QStringLiteral("--benchmark-first-frame")}, Outcome::Window);
        row("a stray word", {QStringLiteral("hello")}, Outcome::Window);
        // Commands.
        row("status", {QStringLiteral("--status")}, Outcome::Command, Action::Status);
        row("status as json", {QStringLiteral("--status"), QStringLiteral("--json")}, Outcome::Command, Action::Status,
            true);
        row("json first", {QStringLiteral("--json"), QStringLiteral("--servers")}, Outcome::Command, Action::Servers,
            true);
        row("single dash", {QStringLiteral("-status")}, Outcome::Command, Action::Status);
        row("connect to the chosen server", {QStringLiteral("--connect")}, Outcome::Command, Action::Connect);
        row("connect by name", {QStringLiteral("--connect"), QStringLiteral("Frankfurt")}, Outcome::Command,
            Action::Connect, false, QStringLiteral("Frankfurt"));
        row("a name of two words unquoted", {QStringLiteral("--connect"), QStringLiteral("New"), QStringLiteral("York")},
            Outcome::Command, Action::Connect, false, QStringLiteral("New York"));
        row("name before the option", {QStringLiteral("42"), QStringLiteral("--connect")}, Outcome::Command,
            Action::Connect, false, QStringLiteral("42"));
        row("disconnect", {QStringLiteral("--disconnect")}, Outcome::Command, Action::Disconnect);
        row("help", {QStringLiteral("--help")}, Outcome::Help);
        row("help wins over a command", {QStringLiteral("--status"), QStringLiteral("-h")}, Outcome::Help);
        // Usage errors.
        row("two commands", {QStringLiteral("--status"), QStringLiteral("--disconnect")}, Outcome::UsageError);
        row("json alone", {QStringLiteral("--json")}, Outcome::UsageError);
        row("json with connect", {QStringLiteral("--connect"), QStringLiteral("--json")}, Outcome::UsageError);
        row("json with disconnect", {QStringLiteral("--disconnect"), QStringLiteral("--json")}, Outcome::UsageError);
        row("a server for status", {QStringLiteral("--status"), QStringLiteral("Frankfurt")}, Outcome::UsageError);
        row("an unknown option", {QStringLiteral("--servers"), QStringLiteral("--colour")}, Outcome::UsageError);
        row("a value for a flag", {QStringLiteral("--connect=Frankfurt")}, Outcome::UsageError);
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Outcome, outcome);
        QFETCH(Action, action);
        QFETCH(bool, json);
        QFETCH(QString, server);

        const CommandLineOptions::Parsed parsed = CommandLineOptions::parse(arguments, test::testTranslator());
        QCOMPARE(parsed.outcome, outcome);
        QCOMPARE(CommandLineOptions::asksForCommand(arguments), outcome != Outcome::Window);
        QCOMPARE(parsed.error.isEmpty(), outcome != Outcome::UsageError);
        if (outcome == Outcome::Command)
            QCOMPARE(parsed.request, (CommandLineRequest{action, json, server}));
    }

    void requestTravelsAsOneLine_data()
    {
        QTest::addColumn<CommandLineRequest>("request");
        QTest::newRow("status") << CommandLineRequest{Action::Status, true, {}};
        QTest::newRow("connect by name") << CommandLineRequest{Action::Connect, false, QStringLiteral("São \"Paulo\"\n")};
        QTest::newRow("disconnect") << CommandLineRequest{Action::Disconnect, false, {}};
        QTest::newRow("servers") << CommandLineRequest{Action::Servers, false, {}};
    }
    void requestTravelsAsOneLine()
    {
        QFETCH(CommandLineRequest, request);
        const QByteArray line = request.toJson();
        QVERIFY(!line.contains('\n'));
        QCOMPARE(CommandLineRequest::fromJson(line), std::optional<CommandLineRequest>(request));
    }

    void strangeLinesAreNoRequest_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("not json") << QByteArray("activate");
        QTest::newRow("an array") << QByteArray("[\"status\"]");
        QTest::newRow("an unknown command") << QByteArray("{\"command\":\"reboot\"}");
        QTest::newRow("a number for the command") << QByteArray("{\"command\":1}");
        QTest::newRow("json as text") << QByteArray("{\"command\":\"status\",\"json\":\"yes\"}");
        QTest::newRow("server as number") << QByteArray("{\"command\":\"connect\",\"server\":3}");
    }
    void strangeLinesAreNoRequest()
    {
        QFETCH(QByteArray, line);
        QCOMPARE(CommandLineRequest::fromJson(line), std::nullopt);
    }

    void answerTravelsAsOneLine()
    {
        const CommandLineAnswer answer{CommandLineAnswer::NotSignedIn, QStringLiteral("a\nb\n"), QStringLiteral("é\n")};
        QVERIFY(!answer.toJson().contains('\n'));
        QCOMPARE(CommandLineAnswer::fromJson(answer.toJson()), std::optional<CommandLineAnswer>(answer));
        QCOMPARE(CommandLineAnswer::fromJson("{\"exitCode\":7,\"output\":\"\",\"errors\":\"\"}"), std::nullopt);
        QCOMPARE(CommandLineAnswer::fromJson("{\"exitCode\":0,\"output\":\"\"}"), std::nullopt);
    }

    // The documents are a promise to scripts: their exact text is fixed here.
    void statusDocument_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connected")
            << int(VpnStatus::Connected) << true << true
            << QStringLiteral("{\"connectedSince\":\"2027-01-01T21:30:05Z\",\"server\":{\"country\":\"Germany\",\"id\":"
                              "1,\"name\":\"Frankfurt\"},\"signedIn\":true,\"status\":\"connected\"}");
        QTest::newRow("connecting") << int(VpnStatus::Connecting) << true << true
                                    << QStringLiteral(
                                           "{\"connectedSince\":null,\"server\":{\"country\":\"Germany\",\"id\":1,"
                                           "\"name\":\"Frankfurt\"},\"signedIn\":true,\"status\":\"connecting\"}");
        QTest::newRow("disconnecting")
            << int(VpnStatus::Disconnecting) << true << true
            << QStringLiteral("{\"connectedSince\":null,\"server\":{\"country\":\"Germany\",\"id\":1,\"name\":"
                              "\"Frankfurt\"},\"signedIn\":true,\"status\":\"disconnecting\"}");
        QTest::newRow("signed out")
            << int(VpnStatus::Disconnected) << false << false
            << QStringLiteral(
                   "{\"connectedSince\":null,\"server\":null,\"signedIn\":false,\"status\":\"disconnected\"}");
    }
    void statusDocument()
    {
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        QFETCH(bool, withServer);
        QFETCH(QString, expected);
        CommandOutput::Status now;
        now.status = VpnStatus(status);
        now.signedIn = signedIn;
        if (withServer)
            now.server = kCatalogue.first();
        if (now.status == VpnStatus::Connected)
            now.connectedSince = QDateTime(QDate(2027, 1, 1), QTime(22, 30, 5), QTimeZone(3600));
        QCOMPARE(CommandOutput::statusJson(now), expected + QLatin1Char('\n'));
    }

    void serversDocumentHoldsNoCredential()
    {
        const QString document = CommandOutput::serversJson(kCatalogue.mid(0, 2));
        QCOMPARE(document, QStringLiteral("[{\"country\":\"Germany\",\"id\":1,\"name\":\"Frankfurt\"},{\"country\":"
                                          "\"United States\",\"id\":2,\"name\":\"New York\"}]")
                               + QLatin1Char('\n'));
        QVERIFY(!document.contains(QLatin1String("secret")));
        QCOMPARE(CommandOutput::serversJson({}), QStringLiteral("[]\n"));
    }

    void serversListMarksTheChosenOne()
    {
        QCOMPARE(CommandOutput::serversText(kCatalogue.mid(0, 3), 2), QStringLiteral("   1  Frankfurt  Germany\n"
                                                                                     "*  2  New York   United States\n"
                                                                                     "  30  2          Numberland\n"));
    }

    void serverByNameOrId_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<qint64>("id"); // 0: none
        QTest::newRow("id") << QStringLiteral("1") << qint64(1);
        QTest::newRow("name") << QStringLiteral("Frankfurt") << qint64(1);
        QTest::newRow("name in another case") << QStringLiteral("nEW yORK") << qint64(2);
        QTest::newRow("accented name in another case") << QStringLiteral("SÃO PAULO") << qint64(4);
        QTest::newRow("spaces around") << QStringLiteral("  new york ") << qint64(2);
        QTest::newRow("an id before a name") << QStringLiteral("2") << qint64(2);
        QTest::newRow("an id with a leading zero") << QStringLiteral("030") << qint64(30);
        QTest::newRow("a part of a name") << QStringLiteral("New") << qint64(0);
        QTest::newRow("unknown id") << QStringLiteral("99") << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
    }
    void serverByNameOrId()
    {
        QFETCH(QString, wanted);
        QFETCH(qint64, id);
        const std::optional<ServerModel> found = CommandOutput::findServer(kCatalogue, wanted);
        QCOMPARE(found ? found->id : 0, id);
    }
};

QTEST_GUILESS_MAIN(TestCommandLineOptions)
#include "tst_command_line_options.moc"
