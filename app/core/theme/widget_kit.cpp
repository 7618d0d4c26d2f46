#include "theme/widget_kit.h"

#include "theme/loader_variant.h"
#include "theme/round_button_variant.h"
#include "theme/snack_bar_type.h"

namespace veln {

QColor WidgetKit::roundButtonColor(int variant) const
{
    return RoundButtonVariant::color(RoundButtonVariant::Value(variant));
}

qreal WidgetKit::loaderStrokeWidth(int variant) const
{
    return LoaderVariant::strokeWidth(LoaderVariant::Value(variant));
}

qreal WidgetKit::loaderSize(int variant) const
{
    return LoaderVariant::size(LoaderVariant::Value(variant));
}

QColor WidgetKit::snackBarColor(int type) const
{
    return SnackBarType::color(SnackBarType::Value(type));
}

QUrl WidgetKit::snackBarIcon(int type) const
{
    return SnackBarType::icon(SnackBarType::Value(type));
}

} // namespace veln
