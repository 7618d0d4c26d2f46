#pragma once

#include <QCoroTask>
#include <QUrl>

namespace veln {

// The system URL opener and mail program.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl &url) const = 0;
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

} // namespace veln
