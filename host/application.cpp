#include "application.h"

#include "app_main.h"
#include "command_line_client.h"
#include "engine/engine.h"
#include "main_window.h"
#include "single_instance.h"
#include "i18n/translator.h"
#include "utils/first_frame_probe.h"
#include "utils/graphics_warm_up.h"
#include "services/autostart_entry.h"
#include "utils/log_console.h"
#include "utils/log_category.h"

#include <QApplication>
#include <QStandardPaths>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcApplication, "Application")

} // namespace

int Application::run(int argc, char *argv[])
{
    markMainEntered(argc, argv);
    // veln-vpn --status and the other commands: no window, no tray.
    if (CommandLineClient::isCommand(argc, argv))
        return CommandLineClient::run(argc, argv);
    // The process's one log console, owned here for the whole run. Qt's own start-up warnings
    // (platform plug-in, fonts) already join the client's stream.
    LogConsole console;
    console.install();
    // QApplication (not QGuiApplication): the tray icon lives in Qt Widgets.
    QApplication app(argc, argv);
    markStartup("application-object");
    // From here until the window exists the driver loads beside the main thread's work.
    const GraphicsWarmUp graphicsWarmUp;
    QApplication::setOrganizationName(QStringLiteral("Quorvix"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvix.com"));
    QApplication::setApplicationName(QStringLiteral("Veln VPN"));
    QApplication::setDesktopFileName(QStringLiteral("com.quorvix.desktop"));
    // The tray icon must not keep the process alive once the window is gone.
    QApplication::setQuitOnLastWindowClosed(true);

    // One copy per user session: a second launch brings the running window forward and ends
    // before it makes a window or a tray icon of its own.
    // The run's texts (the window, the tray, the answers to other launches), owned here so that
    // they outlive everything that shows them.
    Translator translator(Translator::kTableFolder);
    SingleInstance instance(translator);
    if (!instance.claim()) {
        qCInfo(lcApplication, "Veln VPN is already running; brought its window forward");
        console.flush();
        return 0;
    }
    // A log a user can send to support (~/.local/share/Quorvix/Veln VPN/logs/veln-vpn.log),
    // opened by the one copy that runs, so that two processes never rotate the same file.
    console.openFile(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                     + QStringLiteral("/logs/veln-vpn.log"));

    markStartup("single-instance-claimed");
    prepareClientBeforeWindow();

    int result = 0;
    {
        MainWindow window(translator);
        markStartup("window-and-engine");
        QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                         [&window](const QByteArray &token) { window.bringToFront(token); });
        instance.setCommandHandler([engine = QPointer<Engine>(&window.engine()),
                                    texts = QPointer<const Translator>(&translator)](CommandLineRequest request) {
            return CommandLineClient::answerInWindow(engine, texts, std::move(request));
        });
        // Started at login (the autostart entry): in the tray only, until the user opens it.
        window.start(QCoreApplication::arguments().contains(AutostartEntry::minimisedArgument()));
        result = app.exec();
    }
    // Requests still in flight when the window and its engine went resume with their
    // cancellation on a turn of the event loop that exec() no longer gives them.
    QCoreApplication::sendPostedEvents();
    console.flush();
    return result;
}

} // namespace veln
