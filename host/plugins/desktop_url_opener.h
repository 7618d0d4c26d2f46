#pragma once

#include "platform/url_opener.h"

namespace veln {

// Web pages in the desktop's browser and mailto: links in its mail program, through
// QDesktopServices (xdg-open on Linux, Launch Services on macOS).
class DesktopUrlOpener : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) const override;
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace veln
