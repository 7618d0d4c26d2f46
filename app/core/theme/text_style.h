#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// A named text style: family, size in design units (scaled as a font size where it is used),
// weight on the 100-900 scale, line height as a multiple of the size (0 = the font's own),
// letter spacing in pixels and an optional underline. A style carries a colour only once a
// caller copies it with one; the named styles themselves have none.
class TextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(qreal size READ size CONSTANT)
    Q_PROPERTY(int weight READ weight CONSTANT)
    Q_PROPERTY(qreal height READ height CONSTANT)
    Q_PROPERTY(qreal letterSpacing READ letterSpacing CONSTANT)
    Q_PROPERTY(bool underline READ underline CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(bool hasColor READ hasColor CONSTANT)

public:
    TextStyle() = default;
    TextStyle(QString family, qreal size, int weight, qreal height, qreal letterSpacing = 0, bool underline = false)
        : m_family(std::move(family))
        , m_size(size)
        , m_weight(weight)
        , m_height(height)
        , m_letterSpacing(letterSpacing)
        , m_underline(underline)
    {
    }

    const QString &family() const { return m_family; }
    qreal size() const { return m_size; }
    int weight() const { return m_weight; }
    qreal height() const { return m_height; }
    qreal letterSpacing() const { return m_letterSpacing; }
    bool underline() const { return m_underline; }
    QColor color() const { return m_color; }
    bool hasColor() const { return m_color.isValid(); }

    // The same style in another colour; nothing else changes.
    Q_INVOKABLE veln::TextStyle withColor(const QColor &color) const;

    // The font for this style with its size multiplied by fontScale (the width factor).
    // Pixel sizes are whole pixels, so the scaled size is rounded.
    Q_INVOKABLE QFont font(qreal fontScale = 1.0) const;

    // Line height in pixels at the given scale, or 0 when the style keeps the font's own.
    Q_INVOKABLE qreal lineHeightPixels(qreal fontScale = 1.0) const;

    bool operator==(const TextStyle &other) const = default;

private:
    QString m_family;
    qreal m_size = 14;
    int m_weight = 400;
    qreal m_height = 0;
    qreal m_letterSpacing = 0;
    bool m_underline = false;
    QColor m_color;
};

} // namespace veln
