#include "app_delegate.h"

#include "main_host_window.h"
#include "utils/log_console.h"

#include <QApplication>

namespace veln {

int AppDelegate::run(int argc, char *argv[])
{
    // QApplication (not QGuiApplication): the tray icon lives in Qt Widgets.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvix"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvix.com"));
    QApplication::setApplicationName(QStringLiteral("Veln VPN"));
    QApplication::setDesktopFileName(QStringLiteral("com.quorvix.desktop"));
    // The tray icon must not keep the process alive once the window is gone.
    QApplication::setQuitOnLastWindowClosed(true);

    int result = 0;
    {
        MainHostWindow window;
        window.start();
        result = app.exec();
    }
    LogConsole::instance().flush();
    return result;
}

} // namespace veln
