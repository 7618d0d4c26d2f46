#include "utils/server_ping.h"

#include <QJSEngine>

namespace veln {

int ServerPing::draw(bool status, QRandomGenerator &random)
{
    // bounded(71) is 0..70 inclusive.
    const int spread = int(random.bounded(71));
    return status ? spread : 50 + spread;
}

ServerPing::Level ServerPing::levelOf(int pingMs)
{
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
    case Level::High:
        break;
    }
    return QUrl(QStringLiteral("qrc:/assets/icons/ping_high.svg"));
}

int ServerPing::draw(bool status) const
{
    return draw(status, *QRandomGenerator::global());
}

ServerPing *ServerPing::create(QQmlEngine *, QJSEngine *)
{
    auto *ping = new ServerPing;
    QJSEngine::setObjectOwnership(ping, QJSEngine::JavaScriptOwnership);
    return ping;
}

} // namespace veln
