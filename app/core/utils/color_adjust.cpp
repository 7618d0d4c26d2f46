#include "utils/color_adjust.h"

#include <QPainter>

#include <algorithm>

namespace veln {

QColor ColorAdjust::applyOpacity(const QColor &color, qreal opacity)
{
    const int alpha = int(std::clamp(opacity, 0.0, 1.0) * 255);
    const QRgb rgb = color.rgba();
    return QColor::fromRgba(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
}

QImage ColorAdjust::colorFilter(const QImage &image, const QColor &color)
{
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), color);
    return tinted;
}

} // namespace veln
