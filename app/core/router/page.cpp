#include "router/page.h"

namespace veln {

QVariantMap Page::toVariantMap() const
{
    return {
        {QStringLiteral("key"), key},           {QStringLiteral("location"), location},
        {QStringLiteral("path"), path},         {QStringLiteral("routeName"), routeName},
        {QStringLiteral("screen"), screen},     {QStringLiteral("arguments"), arguments},
        {QStringLiteral("titleKey"), titleKey}, {QStringLiteral("dialog"), dialog},
    };
}

} // namespace veln
