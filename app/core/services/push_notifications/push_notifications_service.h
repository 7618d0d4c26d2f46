#pragma once

#include <QCoroTask>

namespace veln {

// Permission to show notifications.
class PushNotificationsService
{
public:
    virtual ~PushNotificationsService() = default;
    virtual QCoro::Task<void> init() = 0;
    // Completes when the request is done.
    virtual QCoro::Task<void> requestPermission() = 0;
};

} // namespace veln
