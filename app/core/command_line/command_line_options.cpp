#include "command_line/command_line_options.h"

#include "i18n/translator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <array>

namespace veln {

namespace {

const QString kStatus = QStringLiteral("status");
const QString kConnect = QStringLiteral("connect");
const QString kDisconnect = QStringLiteral("disconnect");
const QString kServers = QStringLiteral("servers");
const QString kJson = QStringLiteral("json");
const QString kHelp = QStringLiteral("help");

} // namespace

bool CommandLineOptions::asksForCommand(const QStringList &arguments)
{
    static const std::array names{kStatus, kConnect, kDisconnect,         kServers,
                                  kJson,   kHelp,    QStringLiteral("h"), QStringLiteral("?")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // "-status", "--status" and "--status=..." (which the parser then refuses) alike.
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const QString name =
            argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        if (std::find(names.begin(), names.end(), name) != names.end())
            return true;
    }
    return false;
}

CommandLineOptions::Parsed CommandLineOptions::parse(const QStringList &arguments, const Translator &translator)
{
    if (!asksForCommand(arguments))
        return {};
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption status(kStatus);
    const QCommandLineOption connect(kConnect);
    const QCommandLineOption disconnect(kDisconnect);
    const QCommandLineOption servers(kServers);
    const QCommandLineOption json(kJson);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("?"), kHelp});
    parser.addOptions({status, connect, disconnect, servers, json, help});

    if (!parser.parse(arguments))
        return {Outcome::UsageError, {}, parser.errorText()};
    if (parser.isSet(help))
        return {Outcome::Help, {}, {}};

    using Action = CommandLineRequest::Action;
    std::optional<Action> action;
    int actions = 0;
    for (const auto &[option, value] :
         {std::pair{&status, Action::Status}, std::pair{&connect, Action::Connect},
          std::pair{&disconnect, Action::Disconnect}, std::pair{&servers, Action::Servers}}) {
        if (parser.isSet(*option)) {
            action = value;
            ++actions;
        }
    }
    if (actions != 1)
        return {Outcome::UsageError, {}, translator.translate(QStringLiteral("cli_one_command"))};

    CommandLineRequest request;
    request.action = *action;
    request.json = parser.isSet(json);
    if (request.json && request.action != Action::Status && request.action != Action::Servers)
        return {Outcome::UsageError, {}, translator.translate(QStringLiteral("cli_json_needs_output"))};
    // A name of several words may come unquoted: "--connect New York".
    const QStringList words = parser.positionalArguments();
    if (!words.isEmpty() && request.action != Action::Connect)
        return {Outcome::UsageError, {}, translator.translate(QStringLiteral("cli_server_needs_connect"))};
    request.server = words.join(QLatin1Char(' ')).trimmed();
    return {Outcome::Command, request, {}};
}

QString CommandLineOptions::helpText(const Translator &translator)
{
    struct Line
    {
        const char *option;
        const char *key;
    };
    static constexpr std::array lines{
        Line{"--status [--json]", "cli_option_status"},
        Line{"--connect [SERVER]", "cli_option_connect"},
        Line{"--disconnect", "cli_option_disconnect"},
        Line{"--servers [--json]", "cli_option_servers"},
        Line{"--json", "cli_option_json"},
        Line{"-h, --help", "cli_option_help"},
    };
    QString text = translator.translate(QStringLiteral("cli_usage_heading"))
                   + QStringLiteral(" veln-vpn [--status [--json] | --connect [SERVER] | "
                                    "--disconnect | --servers [--json]]\n\n");
    text += translator.translate(QStringLiteral("cli_description")) + QStringLiteral("\n\n");
    text += translator.translate(QStringLiteral("cli_options_heading")) + QLatin1Char('\n');
    for (const Line &line : lines) {
        text += QStringLiteral("  ") + QString::fromLatin1(line.option).leftJustified(22)
                + translator.translate(QString::fromLatin1(line.key)) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n') + translator.translate(QStringLiteral("cli_exit_status")) + QLatin1Char('\n');
    return text;
}

QString CommandLineOptions::usageErrorText(const QString &error, const Translator &translator)
{
    return error + QLatin1Char('\n') + translator.translate(QStringLiteral("cli_try_help")) + QLatin1Char('\n');
}

} // namespace veln
