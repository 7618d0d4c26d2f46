#include "plugins/desktop_url_opener.h"

#include <QDesktopServices>

namespace veln {

bool DesktopUrlOpener::canOpen(const QUrl &url) const
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    if (!canOpen(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace veln
