#pragma once

#include <QCoroTask>
#include <QUrl>

namespace veln {

// The system share sheet; completes when the user has closed it.
class ShareSheet
{
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<void> share(QUrl uri) = 0;
};

} // namespace veln
