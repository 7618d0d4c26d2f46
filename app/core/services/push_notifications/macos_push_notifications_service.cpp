#include "services/push_notifications/macos_push_notifications_service.h"

namespace veln {

MacOSPushNotificationsService::MacOSPushNotificationsService()
    : Logger(QStringLiteral("MacOSPushNotificationsService"))
{
}

QCoro::Task<void> MacOSPushNotificationsService::init()
{
    co_return;
}

QCoro::Task<void> MacOSPushNotificationsService::requestPermission()
{
    log(QStringLiteral("Push notifications are not supported on macOS"));
    co_return;
}

} // namespace veln
