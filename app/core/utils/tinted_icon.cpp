#include "utils/tinted_icon.h"

#include "utils/color_adjust.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>

namespace veln {

namespace {

// Rendering may happen on a render thread; one shared renderer draws for one icon at a time.
QMutex renderLock;

std::shared_ptr<QSvgRenderer> sharedRenderer(const QString &path)
{
    // Made on the GUI thread only (setSource); the few icons of the interface stay parsed.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    std::shared_ptr<QSvgRenderer> &renderer = renderers[path];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(path);
    return renderer;
}

} // namespace

TintedIcon::TintedIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

QString TintedIcon::localPath(const QUrl &url)
{
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.toString();
}

void TintedIcon::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    m_renderer = source.isEmpty() ? nullptr : sharedRenderer(localPath(source));
    const QSize intrinsic = isValid() ? m_renderer->defaultSize() : QSize();
    setImplicitSize(intrinsic.width(), intrinsic.height());
    update();
    Q_EMIT sourceChanged();
}

void TintedIcon::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void TintedIcon::setMirror(bool mirror)
{
    if (m_mirror == mirror)
        return;
    m_mirror = mirror;
    update();
    Q_EMIT mirrorChanged();
}

void TintedIcon::paint(QPainter *painter)
{
    if (!isValid() || width() <= 0 || height() <= 0)
        return;
    // Fit the icon's own proportions into the box, centred.
    QSizeF size = m_renderer->defaultSize();
    if (size.isEmpty())
        size = QSizeF(width(), height());
    size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());

    // The icon goes into a transparent layer first so that the filter keeps only its coverage.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage layer(QSize(qCeil(width() * ratio), qCeil(height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter icon(&layer);
        icon.setRenderHint(QPainter::Antialiasing);
        if (m_mirror) {
            icon.translate(width(), 0);
            icon.scale(-1, 1);
        }
        const QMutexLocker locked(&renderLock);
        m_renderer->render(&icon, target);
    }
    layer = ColorAdjust::colorFilter(layer, m_color);
    painter->drawImage(QPointF(0, 0), layer);
}

} // namespace veln
