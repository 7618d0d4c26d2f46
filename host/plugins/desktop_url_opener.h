#pragma once

#include "platform/url_opener.h"

namespace veln {

// The system URL opener and mail program through QDesktopServices: the desktop's default
// browser for web addresses, its mail program for "mailto:".
class DesktopUrlOpener : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) const override;
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace veln
