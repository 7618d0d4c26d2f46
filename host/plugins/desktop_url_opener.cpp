#include "plugins/desktop_url_opener.h"

#include <QDesktopServices>

namespace veln {

bool DesktopUrlOpener::canOpen(const QUrl &url) const
{
    // The desktop decides which program takes a scheme; only an address without one is refused.
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    // Hands the address over and returns; the browser or mail program runs on its own.
    co_return canOpen(url) && QDesktopServices::openUrl(url);
}

} // namespace veln
