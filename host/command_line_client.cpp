#include "command_line_client.h"

#include "command_line/command_line_options.h"
#include "command_line/command_runner.h"
#include "config/app_config.h"
#include "engine/engine.h"
#include "headless_client.h"
#include "i18n/translator.h"
#include "no_tray_icon_backend.h"
#include "platform/key_value_store.h"
#include "desktop_tray_icon.h"
#include "plugins/platform_facilities.h"
#include "providers/provider_tree.h"
#include "providers/vpn_provider.h"
#include "single_instance.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/log_console.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace veln {

namespace {

using namespace std::chrono_literals;

VELN_LOGGING_CATEGORY(lcCommandLine, "CommandLine")

// How long a command that reaches a copy still starting waits for its client to be there.
constexpr std::chrono::seconds kClientStartWait{30};
// How long a command run without a window waits for the client's work on the side.
constexpr std::chrono::seconds kSideWorkWait{10};

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString failureText(const Translator &translator, const QString &key, const QString &error)
{
    return translator.translate(key, QVariantMap{{QStringLiteral("error"), error}}) + QLatin1Char('\n');
}

struct Headless
{
    // Before the engine, so that it outlives the client the engine holds.
    Translator translator{Translator::kTableFolder};
    Engine engine;
};

QCoro::Task<CommandLineAnswer> answer(Headless &headless)
{
    Engine &engine = headless.engine;
    Translator &translator = headless.translator;
    // Read once, here; the headless client gets its own copy.
    std::optional<AppConfig> config;
    try {
        config = AppConfig::load();
        setUpPlatform(engine.platform(), *config, engine.qmlEngine());
        // The services' tray status item, which a process without a window does not show.
        engine.platform().trayIcon = std::make_unique<DesktopTrayIcon>(nullptr, std::make_unique<NoTrayIconBackend>(),
                                                                       [](const QString &) { return QIcon(); });
    } catch (const std::exception &error) {
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, errorText(error) + QLatin1Char('\n'));
    }
    // The texts are in the language the window shows.
    auto localised = translator.init(required(engine.platform().preferences, "preferences"), QLocale::system());
    co_await std::move(localised);

    const CommandLineOptions::Parsed parsed = CommandLineOptions::parse(QCoreApplication::arguments(), translator);
    switch (parsed.outcome) {
    case CommandLineOptions::Outcome::Help:
    case CommandLineOptions::Outcome::Window:
        co_return CommandLineAnswer::ok(CommandLineOptions::helpText(translator));
    case CommandLineOptions::Outcome::UsageError:
        co_return CommandLineAnswer::failure(CommandLineAnswer::Usage,
                                             CommandLineOptions::usageErrorText(parsed.error, translator));
    case CommandLineOptions::Outcome::Command:
        break;
    }

    // A running copy does the work, so that its window and tray show what the command did.
    {
        SingleInstance instance(translator);
        if (std::optional<CommandLineAnswer> answered = instance.sendCommand(parsed.request))
            co_return *std::move(answered);
    }

    ProviderTree *tree = nullptr;
    try {
        auto started = startHeadlessClient(engine, *std::move(config), translator);
        tree = co_await std::move(started);
    } catch (const std::exception &error) {
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                             failureText(translator, QStringLiteral("cli_start_failed"),
                                                         errorText(error)));
    }
    const QPointer<ProviderTree> guardedTree(tree);
    auto answered = CommandRunner::run(guardedTree, parsed.request, &translator);
    CommandLineAnswer result = co_await std::move(answered);
    // This process ends with the command: what the client started on the side (the report of
    // the connection to the backend) finishes first.
    const QDeadlineTimer deadline(kSideWorkWait);
    while (guardedTree && guardedTree->vpnProvider().runningBackgroundTasks() > 0 && !deadline.hasExpired())
        co_await QCoro::sleepFor(20ms);
    co_return result;
}

QCoro::Task<void> runAndQuit(Headless &headless, int &exitCode)
{
    CommandLineAnswer result;
    try {
        auto answered = answer(headless);
        result = co_await std::move(answered);
    } catch (const std::exception &error) {
        result = CommandLineAnswer::failure(CommandLineAnswer::Failure, errorText(error) + QLatin1Char('\n'));
    }
    print(stdout, result.output);
    print(stderr, result.errors);
    exitCode = result.exitCode;
    QCoreApplication::exit(result.exitCode);
}

} // namespace

bool CommandLineClient::isCommand(int argc, char *argv[])
{
    return CommandLineOptions::asksForCommand(argumentsOf(argc, argv));
}

int CommandLineClient::run(int argc, char *argv[])
{
    // The application's log stays off the terminal unless asked for: a script reads the
    // command's output alone.
    LogConsole console;
    console.setTerminalEnabled(qEnvironmentVariableIntValue("VELN_VERBOSE") > 0);
    // Qt's own warnings join the application's log too, and stay off the terminal with it.
    console.install();
    // No window in this process whatever the desktop; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvix"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("quorvix.com"));
    QGuiApplication::setApplicationName(QStringLiteral("Veln VPN"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quorvix.desktop"));

    int exitCode = CommandLineAnswer::Failure;
    {
        Headless headless;
        std::optional<QCoro::Task<void>> running;
        // Started from the event loop, so that its exit() ends the loop.
        QTimer::singleShot(0, &app, [&] { running.emplace(runAndQuit(headless, exitCode)); });
        app.exec();
    }
    // Writes the services deferred (the preferences file) are done as the engine goes.
    QCoreApplication::sendPostedEvents();
    console.flush();
    qInstallMessageHandler(nullptr);
    return exitCode;
}

QCoro::Task<CommandLineAnswer> CommandLineClient::answerInWindow(QPointer<Engine> engine,
                                                                 QPointer<const Translator> translator,
                                                                 CommandLineRequest request)
{
    qCInfo(lcCommandLine).noquote()
        << QStringLiteral("%1 from another launch").arg(CommandLineRequest::nameOf(request.action));
    // A command may reach a copy that is still starting: its client is there once start-up
    // has built the provider tree.
    const QDeadlineTimer deadline(kClientStartWait);
    while (engine && !ProviderTree::of(engine->qmlEngine()) && !deadline.hasExpired())
        co_await QCoro::sleepFor(50ms);
    ProviderTree *tree = engine ? ProviderTree::of(engine->qmlEngine()) : nullptr;
    if (!tree || !translator) {
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                             (translator ? translator->translate(QStringLiteral("cli_app_closed"))
                                                         : QStringLiteral("cli_app_closed"))
                                                 + QLatin1Char('\n'));
    }
    auto answered = CommandRunner::run(tree, std::move(request), translator);
    co_return co_await std::move(answered);
}

} // namespace veln
