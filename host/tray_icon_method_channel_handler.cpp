#include "tray_icon_method_channel_handler.h"

#include "engine/method_channel.h"
#include "system_tray_icon_backend.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QWindow>

namespace veln {

namespace {

const QString kInvalidArgument = QStringLiteral("INVALID_ARGUMENT");

// The text under `key` when `arguments` is a map holding text there.
std::optional<QString> textArgument(const QCborValue &arguments, const QString &key)
{
    if (!arguments.isMap())
        return std::nullopt;
    const QCborValue value = arguments.toMap().value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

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
    return window->type() == Qt::Window && !window->transientParent()
        && !flags.testFlag(Qt::X11BypassWindowManagerHint) && !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

} // namespace

TrayIconMethodChannelHandler::TrayIconMethodChannelHandler(QWindow *window, std::unique_ptr<TrayIconBackend> backend,
                                                           IconLookup iconLookup, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_backend(backend ? std::move(backend) : std::make_unique<SystemTrayIconBackend>())
    , m_iconLookup(iconLookup ? std::move(iconLookup) : IconLookup(&TrayIconMethodChannelHandler::bundledIcon))
{
    connect(m_backend.get(), &TrayIconBackend::clicked, this, &TrayIconMethodChannelHandler::onTrayIconClicked);
}

TrayIconMethodChannelHandler::~TrayIconMethodChannelHandler()
{
    if (m_hasAppearanceObserver && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_hasStatusItem)
        m_backend->remove();
}

void TrayIconMethodChannelHandler::registerChannel(BinaryMessenger *messenger)
{
    m_channel = std::make_unique<MethodChannel>(channelName, messenger);
    // The channel outlives this handler inside the messenger: hold the handler only weakly.
    QPointer<TrayIconMethodChannelHandler> weak(this);
    m_channel->setMethodCallHandler([weak](const MethodCall &call, const MethodResult &result) {
        const auto unavailable = [result] {
            result.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("Handler deallocated"));
        };
        if (!weak) {
            unavailable();
            return;
        }
        // Handled on a later turn of the main loop. The application object is the context, not
        // the handler: a call queued on a handler that dies meanwhile must still be answered.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, call, result, unavailable] {
                if (weak)
                    weak->handle(call, result);
                else
                    unavailable();
            },
            Qt::QueuedConnection);
    });
}

void TrayIconMethodChannelHandler::handle(const MethodCall &call, const MethodResult &result)
{
    if (call.method == QLatin1String("initialize")) {
        initialize(call.arguments);
        result.success();
    } else if (call.method == QLatin1String("setStatus")) {
        setStatus(call.arguments, result);
    } else if (call.method == QLatin1String("setTooltip")) {
        setTooltip(call.arguments, result);
    } else if (call.method == QLatin1String("remove")) {
        remove();
        result.success();
    } else {
        result.notImplemented();
    }
}

void TrayIconMethodChannelHandler::initialize(const QCborValue &arguments)
{
    if (!m_hasStatusItem) {
        // No image yet: the item stays empty until the first "setStatus".
        m_backend->create();
        m_hasStatusItem = true;
    }
    // Arguments of any other shape are ignored: "initialize" never fails.
    if (const auto toolTip = textArgument(arguments, QStringLiteral("tooltip")))
        m_backend->setToolTip(*toolTip);
    if (!m_hasAppearanceObserver && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_hasAppearanceObserver = true;
    }
}

void TrayIconMethodChannelHandler::setStatus(const QCborValue &arguments, const MethodResult &result)
{
    const auto raw = textArgument(arguments, QStringLiteral("status"));
    const auto status = raw ? trayStatusFromRaw(*raw) : std::nullopt;
    if (!status) {
        result.error(kInvalidArgument, QStringLiteral("Expected status argument"));
        return;
    }
    m_currentStatus = status;
    showIcon(*status);
    result.success();
}

void TrayIconMethodChannelHandler::setTooltip(const QCborValue &arguments, const MethodResult &result)
{
    const auto toolTip = textArgument(arguments, QStringLiteral("tooltip"));
    if (!toolTip) {
        result.error(kInvalidArgument, QStringLiteral("Expected tooltip argument"));
        return;
    }
    if (m_hasStatusItem)
        m_backend->setToolTip(*toolTip);
    result.success();
}

void TrayIconMethodChannelHandler::remove()
{
    if (m_hasAppearanceObserver && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_hasAppearanceObserver = false;
    m_currentStatus.reset();
    if (m_hasStatusItem)
        m_backend->remove();
    m_hasStatusItem = false;
}

void TrayIconMethodChannelHandler::showIcon(TrayStatus status)
{
    const QIcon icon = m_iconLookup(iconName(status));
    // A missing image leaves the previous icon in place.
    if (icon.isNull())
        return;
    if (m_hasStatusItem)
        m_backend->setIcon(icon);
}

QIcon TrayIconMethodChannelHandler::bundledIcon(const QString &name)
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

bool TrayIconMethodChannelHandler::eventFilter(QObject *watched, QEvent *event)
{
    // Qt 6.4 has no colour-scheme signal; a light/dark switch arrives as a palette change of the
    // application. The icon's name never depends on it: any variant lies in the image itself.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange
        && m_currentStatus) {
        showIcon(*m_currentStatus);
    }
    return QObject::eventFilter(watched, event);
}

void TrayIconMethodChannelHandler::onTrayIconClicked()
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
