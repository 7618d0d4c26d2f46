#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// Operations on a colour. The colour filter (tinting a single-colour vector icon, keeping each
// pixel's coverage) is the TintedIcon item.
class ColorExtension : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The colour with its alpha replaced by opacity × 255, truncated toward zero; opacity is
    // clamped to 0..1. Red, green and blue are unchanged.
    static QColor applyOpacity(const QColor &color, qreal opacity);
    Q_INVOKABLE QColor withOpacity(const QColor &color, qreal opacity) const { return applyOpacity(color, opacity); }

    static ColorExtension &instance();
    static ColorExtension *create(QQmlEngine *, QJSEngine *);

private:
    ColorExtension() = default;
};

} // namespace veln
