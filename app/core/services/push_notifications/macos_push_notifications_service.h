#pragma once

#include "services/push_notifications/push_notifications_service.h"
#include "utils/logger.h"

namespace veln {

// The desktop has no push notifications: the request only says so in the log.
class MacOSPushNotificationsService : public PushNotificationsService, private Logger
{
public:
    MacOSPushNotificationsService();

    QCoro::Task<void> init() override;
    QCoro::Task<void> requestPermission() override;
};

} // namespace veln
