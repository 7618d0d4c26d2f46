#include "theme/app_colors.h"

#include <QJSEngine>

namespace veln {

AppColors &AppColors::instance()
{
    static AppColors colors;
    return colors;
}

AppColors *AppColors::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

} // namespace veln
