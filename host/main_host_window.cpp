#include "main_host_window.h"

#include "app_main.h"
#include "config/app_config.h"
#include "engine/engine.h"
#include "plugins/plugin_set.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

namespace veln {

MainHostWindow::MainHostWindow()
    : m_engine(std::make_unique<Engine>())
{
    setTitle(QStringLiteral("Veln VPN"));
    setColor(QColor(0xFF111111));
}

MainHostWindow::~MainHostWindow()
{
    m_engine.reset();
}

void MainHostWindow::registerPlugins()
{
    registerPlatformPlugins(m_engine->plugins(), AppConfig::current());
}

void MainHostWindow::start()
{
    m_engine->setWindow(this);
    resize(kContentSize);
    setMinimumSize(kMinimumSize);
    setMaximumSize(kMaximumSize);
    if (QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        setPosition(available.center() - QPoint(kContentSize.width() / 2, kContentSize.height() / 2));
    }

    // A configuration that cannot be used stops start-up here: the window opens empty and the
    // reason is on the console.
    bool configured = true;
    try {
        AppConfig::setCurrent(AppConfig::load());
        registerPlugins();
    } catch (const std::exception &error) {
        printLine(errorText(error));
        configured = false;
    }
    show();
    if (configured)
        runClient(*m_engine);
}

} // namespace veln
