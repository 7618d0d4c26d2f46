#pragma once

#include "platform/url_opener.h"

#include <QList>

namespace veln::test {

// A URL opener that keeps what it was asked to open instead of starting a browser.
class RecordingUrlOpener : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) const override;
    QCoro::Task<bool> open(QUrl url) override;

    QList<QUrl> opened;
    // Answers of canOpen() and open(); a refusing opener stands for a desktop without a browser.
    bool openable = true;
};

} // namespace veln::test
