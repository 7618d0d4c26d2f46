#include "services/reconnect/sleep_monitor.h"

#include "utils/log_category.h"

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcSleepMonitor, "SleepMonitor")

} // namespace

SleepMonitor::SleepMonitor(QDBusConnection systemBus, QObject *parent) : QObject(parent)
{
    if (systemBus.isConnected())
        m_following =
            systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                              SLOT(onPrepareForSleep(bool)));
}

void SleepMonitor::onPrepareForSleep(bool sleeping)
{
    qCInfo(lcSleepMonitor).noquote() << (sleeping ? QStringLiteral("going to sleep") : QStringLiteral("woke up"));
    if (sleeping)
        Q_EMIT suspending();
    else
        Q_EMIT resumed();
}

} // namespace veln
