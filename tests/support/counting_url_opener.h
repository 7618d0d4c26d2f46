#pragma once

#include "platform/url_opener.h"

#include <QList>

namespace veln::test {

// A URL opener that opens nothing and remembers what it was asked to open.
class CountingUrlOpener : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) const override;
    QCoro::Task<bool> open(QUrl url) override;

    QList<QUrl> asked;
    QList<QUrl> opened;
};

} // namespace veln::test
