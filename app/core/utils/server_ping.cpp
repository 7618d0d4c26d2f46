#include "utils/server_ping.h"

#include <QJSEngine>

namespace veln {

ServerPing::Level ServerPing::levelOf(int pingMs)
{
    if (pingMs < 0)
        return Level::Unknown;
    // A measurement is at least 1 ms (IcmpEchoProbe rounds up); 0 cannot be one.
    if (pingMs >= 1 && pingMs <= 50)
        return Level::Low;
    if (pingMs >= 51 && pingMs <= 100)
        return Level::Normal;
    return Level::High;
}

QUrl ServerPing::iconOf(Level level)
{
    switch (level) {
    case Level::Low:
        return QUrl(QStringLiteral("qrc:/assets/icons/ping_low.svg"));
    case Level::Normal:
        return QUrl(QStringLiteral("qrc:/assets/icons/ping_normal.svg"));
    case Level::Unknown:
        return QUrl(QStringLiteral("qrc:/assets/icons/ping_unknown.svg"));
    case Level::High:
        break;
    }
    return QUrl(QStringLiteral("qrc:/assets/icons/ping_high.svg"));
}

ServerPing *ServerPing::create(QQmlEngine *, QJSEngine *)
{
    auto *ping = new ServerPing;
    QJSEngine::setObjectOwnership(ping, QJSEngine::JavaScriptOwnership);
    return ping;
}

} // namespace veln
