#include "theme/loader_variant.h"

#include <QMetaEnum>

namespace veln::LoaderVariant {

qreal strokeWidth(Value variant)
{
    switch (variant) {
    case Medium:
        return 4;
    }
    return 4;
}

qreal size(Value variant)
{
    switch (variant) {
    case Medium:
        return 40;
    }
    return 40;
}

QString textForm(Value variant)
{
    QString key = QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(variant));
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return QStringLiteral("LoaderVariant.") + key;
}

} // namespace veln::LoaderVariant
