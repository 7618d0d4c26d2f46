#include "utils/color_extension.h"

#include <QJSEngine>

#include <algorithm>

namespace veln {

QColor ColorExtension::applyOpacity(const QColor &color, qreal opacity)
{
    const int alpha = int(std::clamp(opacity, 0.0, 1.0) * 255);
    const QRgb rgb = color.rgba();
    return QColor::fromRgba(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
}

ColorExtension &ColorExtension::instance()
{
    static ColorExtension extension;
    return extension;
}

ColorExtension *ColorExtension::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

} // namespace veln
