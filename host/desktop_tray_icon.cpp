#include "desktop_tray_icon.h"

#include "system_tray_icon_backend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QWindow>

namespace veln {

namespace {

// Read as PNG and nothing else: letting Qt sniff the format loads every image-format plug-in
// (and the libraries behind them) into the process, megabytes for two small icons.
QPixmap readPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QString iconName(TrayStatus status)
{
    return status == TrayStatus::Disconnected ? QStringLiteral("TrayDisconnected") : QStringLiteral("TrayConnected");
}

bool canBeMainWindow(const QWindow *window)
{
    const Qt::WindowFlags flags = window->flags();
    return window->type() == Qt::Window && !window->transientParent() && !flags.testFlag(Qt::X11BypassWindowManagerHint)
           && !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

} // namespace

DesktopTrayIcon::DesktopTrayIcon(QWindow *window, std::unique_ptr<TrayIconBackend> backend, IconLookup iconLookup,
                                 QObject *parent)
    : TrayIcon(parent)
    , m_window(window)
    , m_backend(backend ? std::move(backend) : std::make_unique<SystemTrayIconBackend>())
    , m_iconLookup(iconLookup ? std::move(iconLookup) : IconLookup(&DesktopTrayIcon::bundledIcon))
{
    connect(m_backend.get(), &TrayIconBackend::clicked, this, [this] {
        onTrayIconClicked();
        Q_EMIT activated();
    });
    connect(m_backend.get(), &TrayIconBackend::triggered, this, [this](TrayAction action) {
        if (action == TrayAction::ShowWindow)
            onTrayIconClicked();
        Q_EMIT triggered(action);
    });
}

DesktopTrayIcon::~DesktopTrayIcon()
{
    if (m_hasAppearanceObserver && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_hasStatusItem)
        m_backend->remove();
}

void DesktopTrayIcon::initialise(const QString &toolTip)
{
    if (!m_hasStatusItem) {
        // No image yet: the item stays empty until the first status.
        m_backend->create();
        m_hasStatusItem = true;
    }
    if (!toolTip.isEmpty())
        m_backend->setToolTip(toolTip);
    if (!m_hasAppearanceObserver && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_hasAppearanceObserver = true;
    }
}

void DesktopTrayIcon::show(TrayStatus status)
{
    m_currentStatus = status;
    showIcon(status);
}

void DesktopTrayIcon::setToolTip(const QString &toolTip)
{
    if (m_hasStatusItem)
        m_backend->setToolTip(toolTip);
}

void DesktopTrayIcon::setMenu(const TrayMenuItems &items)
{
    m_backend->setMenu(items);
}

void DesktopTrayIcon::remove()
{
    if (m_hasAppearanceObserver && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_hasAppearanceObserver = false;
    m_currentStatus.reset();
    if (m_hasStatusItem)
        m_backend->remove();
    m_hasStatusItem = false;
}

void DesktopTrayIcon::showIcon(TrayStatus status)
{
    const QIcon icon = m_iconLookup(iconName(status));
    // A missing image leaves the previous icon in place.
    if (icon.isNull())
        return;
    if (m_hasStatusItem)
        m_backend->setIcon(icon);
}

QIcon DesktopTrayIcon::bundledIcon(const QString &name)
{
    const QString base = QStringLiteral(":/assets/icons/tray/") + name;
    const QString png = base + QStringLiteral(".png");
    if (QFile::exists(png)) {
        QIcon icon;
        icon.addPixmap(readPng(png));
        const QString png2x = base + QStringLiteral("@2x.png");
        if (QFile::exists(png2x))
            icon.addPixmap(readPng(png2x));
        return icon;
    }
    const QString svg = base + QStringLiteral(".svg");
    if (QFile::exists(svg))
        return QIcon(svg);
    return QIcon();
}

bool DesktopTrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    // Qt 6.4 has no colour-scheme signal; a light/dark switch arrives as a palette change of the
    // application. The icon's name never depends on it: any variant lies in the image itself.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && m_currentStatus) {
        showIcon(*m_currentStatus);
    }
    return QObject::eventFilter(watched, event);
}

void DesktopTrayIcon::onTrayIconClicked()
{
    QWindow *window = m_window;
    if (!window) {
        for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
            if (canBeMainWindow(candidate)) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->showNormal();
    else
        window->show();
    window->raise();
    window->requestActivate();
}

} // namespace veln
