#include "plugins/desktop_url_opener.h"

#include <QDesktopServices>

namespace veln {

bool DesktopUrlOpener::canOpen(const QUrl &url) const
{
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    // QDesktopServices hands the address to the desktop and returns at once.
    co_return canOpen(url) && QDesktopServices::openUrl(url);
}

} // namespace veln
