#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The filled button's kinds; each carries its background colour.
// In QML: RoundButtonVariant.Primary.
namespace RoundButtonVariant {
Q_NAMESPACE
QML_ELEMENT

// QML reads enumeration values only when they begin with a capital: Primary, Secondary.
enum Value { Primary, Secondary };
Q_ENUM_NS(Value)

QColor color(Value variant);
// "RoundButtonVariant.primary"
QString textForm(Value variant);

} // namespace RoundButtonVariant
} // namespace veln
