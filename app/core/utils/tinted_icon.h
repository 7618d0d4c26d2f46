#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace veln {

// A single-colour SVG icon painted in one colour: every drawn pixel takes `color` and keeps
// its coverage (source-in), the colour filter of the theme. The icon's implicit size is the
// SVG's own; in a larger or smaller box it is scaled to fit, proportions kept, centred.
// Painted once into a texture and repainted only when the source, colour or size changes.
// Each SVG is parsed once per process and shared by every icon showing it: a list creates an
// icon per row as it scrolls, and parsing is most of what making one costs.
class TintedIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY sourceChanged)
    // Drawn flipped left to right (direction-bound icons in right-to-left layouts).
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)

public:
    explicit TintedIcon(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool isValid() const { return m_renderer && m_renderer->isValid(); }
    bool mirror() const { return m_mirror; }
    void setMirror(bool mirror);

    void paint(QPainter *painter) override;

    // qrc:/x and :/x name the same resource; file URLs are local files.
    static QString localPath(const QUrl &url);

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();
    void mirrorChanged();

private:
    QUrl m_source;
    QColor m_color = Qt::black;
    std::shared_ptr<QSvgRenderer> m_renderer;
    bool m_mirror = false;
};

} // namespace veln
