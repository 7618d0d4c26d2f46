#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The spinner's sizes; each carries its stroke width and box side in design units
// (radius-scaled where drawn). In QML: LoaderVariant.Medium.
namespace LoaderVariant {
Q_NAMESPACE
QML_ELEMENT

// QML reads enumeration values only when they begin with a capital: Medium.
enum Value { Medium };
Q_ENUM_NS(Value)

qreal strokeWidth(Value variant);
qreal size(Value variant);
// "LoaderVariant.medium"
QString textForm(Value variant);

} // namespace LoaderVariant
} // namespace veln
