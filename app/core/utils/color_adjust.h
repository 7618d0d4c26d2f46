#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veln {

// Operations on a colour. In QML the colour filter is the TintedIcon item, which uses
// colorFilter below.
class ColorAdjust : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The colour with its alpha replaced by opacity × 255, truncated toward zero; opacity is
    // clamped to 0..1. Red, green and blue are unchanged.
    static QColor applyOpacity(const QColor &color, qreal opacity);
    // The colour filter: every drawn pixel of image takes this colour and keeps its coverage
    // (source-in). Used to tint single-colour vector icons.
    static QImage colorFilter(const QImage &image, const QColor &color);

    Q_INVOKABLE QColor withOpacity(const QColor &color, qreal opacity) const { return applyOpacity(color, opacity); }

    // QML builds one per engine: it holds no state, so every one answers the same.
    explicit ColorAdjust(QObject *parent = nullptr) : QObject(parent) { }
};

} // namespace veln
