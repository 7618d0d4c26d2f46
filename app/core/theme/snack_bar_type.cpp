#include "theme/snack_bar_type.h"

#include "theme/app_colors.h"

#include <QMetaEnum>

namespace veln::SnackBarType {

QColor color(Value type)
{
    switch (type) {
    case Error:
        return AppColors::color(AppColors::kAlert);
    }
    return AppColors::color(AppColors::kAlert);
}

QUrl icon(Value type)
{
    switch (type) {
    case Error:
        return QUrl(QStringLiteral("qrc:/assets/icons/snack_bar_error.svg"));
    }
    return {};
}

QString textForm(Value type)
{
    QString key = QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(type));
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return QStringLiteral("SnackBarType.") + key;
}

} // namespace veln::SnackBarType
