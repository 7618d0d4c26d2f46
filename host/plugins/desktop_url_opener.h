#pragma once

#include "platform/url_opener.h"

namespace veln {

// The desktop's handler for an address: the default browser for web pages, the mail program for
// "mailto:" (QDesktopServices, which asks the desktop environment: xdg-open on Linux,
// Launch Services on macOS).
class DesktopUrlOpener : public UrlOpener
{
public:
    // Only addresses that a desktop hands to a program of the user's choice; anything else
    // (relative references, file paths, custom schemes) is refused rather than guessed at.
    bool canOpen(const QUrl &url) const override;
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace veln
