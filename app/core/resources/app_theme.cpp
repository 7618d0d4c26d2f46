#include "resources/app_theme.h"

#include "resources/app_colors.h"
#include "resources/velnvpn_styles.h"
#include "utils/logger.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QJSEngine>
#include <QQuickStyle>

namespace veln {

AppTheme &AppTheme::instance()
{
    static AppTheme theme;
    return theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QColor AppTheme::appBarForeground() const
{
    return AppColors::color(AppColors::kInk);
}

TextStyle AppTheme::appBarTitleStyle() const
{
    return VelnVpnStyles::titleMedium().withColor(appBarForeground());
}

QStringList AppTheme::install()
{
    QQuickStyle::setStyle(kControlsStyle);
    return loadFonts();
}

QStringList AppTheme::loadFonts(const QString &folder)
{
    static const Logger logger(QStringLiteral("AppTheme"));
    QStringList families;
    QDirIterator files(folder, {QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            logger.log(QStringLiteral("cannot load font ") + path);
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

} // namespace veln
