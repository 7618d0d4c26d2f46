#include "theme/app_theme.h"

#include "theme/app_colors.h"
#include "theme/velnvpn_styles.h"
#include "utils/log_category.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QResource>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcAppTheme, "AppTheme")

} // namespace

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
    // Once per process: the host registers them before it makes its window, and the client's
    // start-up (and tests) may ask again.
    static const QStringList families = loadFonts();
    return families;
}

namespace {

// A font compiled into the library is handed to the font database where it lies: a copy would
// cost its whole size in memory for as long as the process runs. Files elsewhere are read.
QByteArray fontData(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QStringList AppTheme::loadFonts(const QString &folder)
{
    QStringList families;
    QDirIterator files(folder, {QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const int id = QFontDatabase::addApplicationFontFromData(fontData(path));
        if (id < 0) {
            qCWarning(lcAppTheme).noquote() << QStringLiteral("cannot load font ") + path;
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
