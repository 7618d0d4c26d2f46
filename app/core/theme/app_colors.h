#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The shared colour roles of the interface (ARGB). Screens name a role rather than a number,
// so that one role keeps one colour everywhere.
class AppColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor inkSecondary READ inkSecondary CONSTANT)
    Q_PROPERTY(QColor inkMuted READ inkMuted CONSTANT)
    Q_PROPERTY(QColor inkFaint READ inkFaint CONSTANT)
    Q_PROPERTY(QColor skeleton READ skeleton CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor positive READ positive CONSTANT)
    Q_PROPERTY(QColor positiveSurface READ positiveSurface CONSTANT)
    Q_PROPERTY(QColor alert READ alert CONSTANT)
    Q_PROPERTY(QColor alertSurface READ alertSurface CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor mutedSurface READ mutedSurface CONSTANT)
    Q_PROPERTY(QColor nearWhite READ nearWhite CONSTANT)
    Q_PROPERTY(QColor backdrop READ backdrop CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)

public:
    // Main ink: titles, body text, icons, app-bar foreground, dialog close button.
    static constexpr QRgb kInk = 0xFF1F1F22;
    // Secondary text: dialog bodies, server details, connected time.
    static constexpr QRgb kInkSecondary = 0xCC1F1F22;
    // Muted text, the busy overlay's dim layer, the shimmer's base colour.
    static constexpr QRgb kInkMuted = 0x991F1F22;
    // Field hints, the resend countdown, the connection button's busy spinner.
    static constexpr QRgb kInkFaint = 0x661F1F22;
    // Skeleton placeholders and the shimmer's highlight.
    static constexpr QRgb kSkeleton = 0x331F1F22;
    // Outlined buttons, selected tab, availability marks.
    static constexpr QRgb kAccent = 0xFFECA412;
    // Loaders, the connect button, selected-server and resend-timer accents.
    static constexpr QRgb kPositive = 0xFF84B84C;
    static constexpr QRgb kPositiveSurface = 0xFFE6F1DB;
    // The disconnect icon, the security warning; base of the alert tints.
    static constexpr QRgb kAlert = 0xFFE25A5A;
    static constexpr QRgb kAlertSurface = 0xFFFCEBEB;
    // Borders of fields, code cells and sign-in buttons.
    static constexpr QRgb kBorder = 0xFFE2E2E2;
    // Dividers, row borders, the busy connection button.
    static constexpr QRgb kDivider = 0x99E2E2E2;
    // Behind the selected tab and the server line.
    static constexpr QRgb kMutedSurface = 0x33E2E2E2;
    // Splash and code-entry page background.
    static constexpr QRgb kNearWhite = 0xFFFBFAFC;
    // Around the fixed design frame.
    static constexpr QRgb kBackdrop = 0xFF111111;
    static constexpr QRgb kWhite = 0xFFFFFFFF;
    // The soft drop shadow of cards.
    static constexpr QRgb kShadow = 0x0F000000;

    // QML builds one per engine: it holds no state, so every one answers the same.
    explicit AppColors(QObject *parent = nullptr) : QObject(parent) { }

    static QColor color(QRgb argb) { return QColor::fromRgba(argb); }

    QColor ink() const { return color(kInk); }
    QColor inkSecondary() const { return color(kInkSecondary); }
    QColor inkMuted() const { return color(kInkMuted); }
    QColor inkFaint() const { return color(kInkFaint); }
    QColor skeleton() const { return color(kSkeleton); }
    QColor accent() const { return color(kAccent); }
    QColor positive() const { return color(kPositive); }
    QColor positiveSurface() const { return color(kPositiveSurface); }
    QColor alert() const { return color(kAlert); }
    QColor alertSurface() const { return color(kAlertSurface); }
    QColor border() const { return color(kBorder); }
    QColor divider() const { return color(kDivider); }
    QColor mutedSurface() const { return color(kMutedSurface); }
    QColor nearWhite() const { return color(kNearWhite); }
    QColor backdrop() const { return color(kBackdrop); }
    QColor white() const { return color(kWhite); }
    QColor shadow() const { return color(kShadow); }
};

} // namespace veln
