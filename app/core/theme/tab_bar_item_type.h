#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// How a tab bar item's icon is drawn: a vector asset tinted with the item's colour, or a bitmap
// or animated image drawn as it is. In QML: TabBarItemType.Svg, TabBarItemType.Image.
namespace TabBarItemTypeNamespace {
Q_NAMESPACE
QML_NAMED_ELEMENT(TabBarItemType)

enum class TabBarItemType {
    Svg,
    Image,
};
Q_ENUM_NS(TabBarItemType)

} // namespace TabBarItemTypeNamespace

using TabBarItemType = TabBarItemTypeNamespace::TabBarItemType;

// "TabBarItemType.svg", "TabBarItemType.image"
QString textOf(TabBarItemType type);

} // namespace veln
