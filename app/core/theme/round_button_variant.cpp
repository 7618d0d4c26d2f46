#include "theme/round_button_variant.h"

#include "theme/app_colors.h"

#include <QMetaEnum>

namespace veln::RoundButtonVariant {

QColor color(Value variant)
{
    switch (variant) {
    case Primary:
        return AppColors::color(AppColors::kPositive);
    case Secondary:
        return AppColors::color(AppColors::kAccent);
    }
    return AppColors::color(AppColors::kPositive);
}

QString textForm(Value variant)
{
    QString key = QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(variant));
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return QStringLiteral("RoundButtonVariant.") + key;
}

} // namespace veln::RoundButtonVariant
