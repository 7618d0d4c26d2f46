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

#include <utility>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcApplication, "Application")

// Before the first window Qt's GLX integration makes a context of its own and reads the driver's
// names, to keep rendering off a thread for two kinds of driver: VirtualBox's old "Chromium"
// renderer (gone since VirtualBox 6.0, 2018) and Mesa before 17 (2017). Neither runs the Qt 6 this
// client is built on, and the check costs every start a context and a switch to it (2-3 ms) after
// the driver has loaded, before the window can be made. Qt reads the variable once, as the first
// window is made; it is taken away again after that, so that programs started from here (a
// browser) do not inherit it. The user's own QT_OPENGL_NO_SANITY_CHECK or QSG_RENDER_LOOP stands.
class ThreadedOpenGlSanityCheckSkipped
{
public:
    ThreadedOpenGlSanityCheckSkipped() : m_set(!qEnvironmentVariableIsSet(kName))
    {
        if (m_set)
            qputenv(kName, "1");
    }
    void windowMade()
    {
        if (std::exchange(m_set, false))
            qunsetenv(kName);
    }

private:
    static constexpr const char *kName = "QT_OPENGL_NO_SANITY_CHECK";
    bool m_set;
};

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
    ThreadedOpenGlSanityCheckSkipped sanityCheckSkipped;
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
        sanityCheckSkipped.windowMade();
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
