#include "main_window.h"

#include "app_main.h"
#include "config/app_config.h"
#include "engine/engine.h"
#include "desktop_tray_icon.h"
#include "plugins/platform_facilities.h"
#include "utils/errors.h"
#include "utils/first_frame_probe.h"
#include "utils/frame_presentation.h"
#include "utils/log_category.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcMainWindow, "MainWindow")

} // namespace

MainWindow::MainWindow(Translator &translator) : m_translator(translator), m_engine(std::make_unique<Engine>())
{
    prepareClient(*m_engine);
    setTitle(QStringLiteral("Veln VPN"));
    setColor(QColor(0xFF111111));
}

MainWindow::~MainWindow()
{
    m_engine.reset();
}

void MainWindow::setUpPlatformFacilities(const AppConfig &config)
{
    setUpPlatform(m_engine->platform(), config, m_engine->qmlEngine());
    m_engine->platform().trayIcon = std::make_unique<DesktopTrayIcon>(this);
}

QSize MainWindow::initialContentSize(QRect available, QMargins frame)
{
    return kContentSize.boundedTo(available.size().shrunkBy(frame)).expandedTo(kMinimumSize);
}

QPoint MainWindow::centredPosition(QSize size, QRect available)
{
    const int x = available.x() + (available.width() - size.width()) / 2;
    const int y = available.y() + (available.height() - size.height()) / 2;
    return QPoint(x, std::max(y, available.y()));
}

void MainWindow::bringToFront(const QByteArray &activationToken)
{
    // Put where Qt's platform plug-ins look for a start-up token; where the running Qt does not
    // use it, the window manager's focus-stealing rules decide whether the window gets focus.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
        qputenv("DESKTOP_STARTUP_ID", activationToken);
    }
    qCInfo(lcMainWindow, "another launch asked for the window");
    if (windowState() & Qt::WindowMinimized)
        showNormal();
    else
        show();
    raise();
    requestActivate();
}

void MainWindow::start(bool startHidden)
{
    m_engine->setWindow(this);
    // The icon once the first frame is on screen: looking it up in the icon theme and drawing
    // the artwork at the sizes X11 asks for costs milliseconds the first frame need not wait
    // for, and window managers and docks take an icon set later. The installed icon theme's
    // icon (hicolor), else the bundled artwork when run from a build. Queued once more: the
    // frame's other handlers (start-up going on with its services, the start-up probe) were
    // queued by the same swap behind this one, and the icon's 4-7 ms would hold them all.
    onNextFramePresented(this, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [] {
                QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.quorvix.desktop"),
                                                                QIcon(QStringLiteral(":/assets/images/app_icon.svg"))));
            },
            Qt::QueuedConnection);
    });
    resize(kContentSize);
    setMinimumSize(kMinimumSize);
    setMaximumSize(kMaximumSize);
    if (QScreen *screen = this->screen()) {
        // The whole window, frame included, fits the screen's available area and is centred on
        // it; the frame is known once the window exists.
        create();
        const QSize content = initialContentSize(screen->availableGeometry(), frameMargins());
        resize(content);
        setFramePosition(centredPosition(content.grownBy(frameMargins()), screen->availableGeometry()));
    }

    // Read once: the client gets its own copy and nothing reads the file again. A configuration
    // that cannot be used stops start-up here: the window opens empty and the reason is on the
    // console.
    std::optional<AppConfig> config;
    try {
        config = AppConfig::load();
        markStartup("configuration-loaded");
        setUpPlatformFacilities(*config);
        markStartup("platform-facilities-set-up");
    } catch (const std::exception &error) {
        qCCritical(lcVeln).noquote() << errorText(error);
        config.reset();
    }
    if (!config) {
        show();
        reportStartupFailed("configuration");
        return;
    }
    // The window appears with its first content rather than blank a frame earlier: it is shown
    // when the client puts its interface in it, or after kLatestShow if start-up stops before.
    if (!startHidden) {
        QObject::connect(
            m_engine.get(), &Engine::rootChanged, this, [this] { show(); }, Qt::SingleShotConnection);
        QTimer::singleShot(kLatestShow, this, [this] { show(); });
    } else {
        showUnlessATrayComesUp();
    }
    runClient(*m_engine, *std::move(config), m_translator);
}

void MainWindow::showUnlessATrayComesUp()
{
    // Hidden is only safe while a tray icon can bring the window back: without a tray the
    // user would have neither until a second launch.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return;
    qCInfo(lcMainWindow, "started hidden, but there is no system tray (yet)");
    auto *poll = new QTimer(this);
    poll->setInterval(std::chrono::milliseconds(250));
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, this, [this, poll, waited] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            qCInfo(lcMainWindow, "the system tray came up: the window stays hidden");
            poll->deleteLater();
        } else if (waited.elapsed() >= kTrayGrace.count()) {
            qCInfo(lcMainWindow, "no system tray: the window opens");
            poll->deleteLater();
            show();
        }
    });
    poll->start();
}

} // namespace veln
