#pragma once

#include "theme/text_style.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The fixed set of named text styles every screen uses. None sets a colour: a caller copies a
// style with its own (withColor in C++, or StyledText's color in QML).
class VelnVpnStyles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(veln::TextStyle titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(veln::TextStyle titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(veln::TextStyle connectionButtonText READ connectionButtonText CONSTANT)
    Q_PROPERTY(veln::TextStyle securityTitleText READ securityTitleText CONSTANT)
    Q_PROPERTY(veln::TextStyle securityStatusText READ securityStatusText CONSTANT)
    Q_PROPERTY(veln::TextStyle dialogTitle READ dialogTitle CONSTANT)
    Q_PROPERTY(veln::TextStyle dialogBody READ dialogBody CONSTANT)
    Q_PROPERTY(veln::TextStyle bodyVariant READ bodyVariant CONSTANT)
    Q_PROPERTY(veln::TextStyle subtitleText READ subtitleText CONSTANT)
    Q_PROPERTY(veln::TextStyle buttonTextVariant READ buttonTextVariant CONSTANT)
    Q_PROPERTY(veln::TextStyle link READ link CONSTANT)
    Q_PROPERTY(veln::TextStyle footerLink READ footerLink CONSTANT)
    Q_PROPERTY(veln::TextStyle tabBarItem READ tabBarItem CONSTANT)
    Q_PROPERTY(veln::TextStyle menuItemTitle READ menuItemTitle CONSTANT)
    Q_PROPERTY(veln::TextStyle profileNameText READ profileNameText CONSTANT)
    Q_PROPERTY(veln::TextStyle timerExtraLarge READ timerExtraLarge CONSTANT)

public:
    static inline const QString kInter = QStringLiteral("Inter");
    static inline const QString kPoppins = QStringLiteral("Poppins");

    // QML builds one per engine: it holds no state, so every one answers the same.
    explicit VelnVpnStyles(QObject *parent = nullptr) : QObject(parent) { }

    static const TextStyle &titleLarge();
    static const TextStyle &titleMedium();
    static const TextStyle &connectionButtonText();
    static const TextStyle &securityTitleText();
    static const TextStyle &securityStatusText();
    static const TextStyle &dialogTitle();
    static const TextStyle &dialogBody();
    static const TextStyle &bodyVariant();
    static const TextStyle &subtitleText();
    static const TextStyle &buttonTextVariant();
    static const TextStyle &link();
    static const TextStyle &footerLink();
    static const TextStyle &tabBarItem();
    static const TextStyle &menuItemTitle();
    static const TextStyle &profileNameText();
    static const TextStyle &timerExtraLarge();
};

} // namespace veln
