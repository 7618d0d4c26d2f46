#include "resources/loader_variant.h"

#include <QMetaEnum>

namespace veln::LoaderVariant {

qreal strokeWidth(Value variant)
{
    switch (variant) {
    case medium:
        return 4;
    }
    return 4;
}

qreal size(Value variant)
{
    switch (variant) {
    case medium:
        return 40;
    }
    return 40;
}

QString textForm(Value variant)
{
    return QStringLiteral("LoaderVariant.") + QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(variant));
}

} // namespace veln::LoaderVariant
