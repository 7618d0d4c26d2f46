#include "theme/tab_bar_item_type.h"

namespace veln {

QString textOf(TabBarItemType type)
{
    return type == TabBarItemType::Svg ? QStringLiteral("TabBarItemType.svg") : QStringLiteral("TabBarItemType.image");
}

} // namespace veln
