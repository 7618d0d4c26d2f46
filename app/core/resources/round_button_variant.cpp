#include "resources/round_button_variant.h"

#include "resources/app_colors.h"

#include <QMetaEnum>

namespace veln::RoundButtonVariant {

QColor color(Value variant)
{
    switch (variant) {
    case primary:
        return AppColors::color(AppColors::kPositive);
    case secondary:
        return AppColors::color(AppColors::kAccent);
    }
    return AppColors::color(AppColors::kPositive);
}

QString textForm(Value variant)
{
    return QStringLiteral("RoundButtonVariant.") + QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(variant));
}

} // namespace veln::RoundButtonVariant
