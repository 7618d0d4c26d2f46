#include "services/reconnect/sleep_monitor.h"

namespace veln {

SleepMonitor::SleepMonitor(QDBusConnection systemBus, QObject *parent)
    : QObject(parent)
    , Logger(QStringLiteral("SleepMonitor"))
{
    if (systemBus.isConnected())
        m_following = systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                        QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void SleepMonitor::onPrepareForSleep(bool sleeping)
{
    log(sleeping ? QStringLiteral("going to sleep") : QStringLiteral("woke up"));
    if (sleeping)
        Q_EMIT suspending();
    else
        Q_EMIT resumed();
}

} // namespace veln
