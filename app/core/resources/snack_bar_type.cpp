#include "resources/snack_bar_type.h"

#include "resources/app_colors.h"

#include <QMetaEnum>

namespace veln::SnackBarType {

QColor color(Value type)
{
    switch (type) {
    case error:
        return AppColors::color(AppColors::kAlert);
    }
    return AppColors::color(AppColors::kAlert);
}

QUrl icon(Value type)
{
    switch (type) {
    case error:
        return QUrl(QStringLiteral("qrc:/assets/icons/snack_bar_error.svg"));
    }
    return {};
}

QString textForm(Value type)
{
    return QStringLiteral("SnackBarType.") + QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(type));
}

} // namespace veln::SnackBarType
