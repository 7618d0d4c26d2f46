#pragma once

#include "theme/text_style.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The application theme (light only): the Controls style, the page background, the flat app
// bar and the text buttons' size. Everything not set here keeps the Basic style's defaults.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground CONSTANT)
    Q_PROPERTY(QColor appBarForeground READ appBarForeground CONSTANT)
    Q_PROPERTY(qreal appBarElevation READ appBarElevation CONSTANT)
    Q_PROPERTY(bool appBarCenterTitle READ appBarCenterTitle CONSTANT)
    Q_PROPERTY(veln::TextStyle appBarTitleStyle READ appBarTitleStyle CONSTANT)
    Q_PROPERTY(qreal textButtonHeight READ textButtonHeight CONSTANT)
    Q_PROPERTY(int themeAnimationDuration READ themeAnimationDuration CONSTANT)

public:
    static inline const QString kFontFolder = QStringLiteral(":/assets/fonts");

    // QML builds one per engine: it holds no state, so every one answers the same.
    explicit AppTheme(QObject *parent = nullptr) : QObject(parent) { }

    QColor pageBackground() const { return Qt::white; }
    QColor appBarBackground() const { return Qt::transparent; }
    QColor appBarForeground() const;
    qreal appBarElevation() const { return 0; }
    bool appBarCenterTitle() const { return true; }
    TextStyle appBarTitleStyle() const;
    // Design units, height-scaled; text buttons take the full available width.
    qreal textButtonHeight() const { return 36; }
    int themeAnimationDuration() const { return 200; }

    // Registers the bundled fonts, once per process. Call before the first QML component that
    // uses them is built. Returns the families the bundled fonts added.
    static QStringList install();

    // Registers every font file under folder with the font database (files that are not fonts
    // are skipped with a log line). Returns the families added.
    static QStringList loadFonts(const QString &folder = kFontFolder);
};

} // namespace veln
