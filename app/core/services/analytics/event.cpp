#include "services/analytics/event.h"

#include <QStringList>

namespace veln {

QString Event::toString() const
{
    QStringList entries;
    for (const auto &[key, value] : toMap())
        entries << key + QStringLiteral(": ") + value.toString();
    return name() + QStringLiteral(": {") + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

EventParameters ConnectToVpnEvent::toMap() const
{
    return {
        {QStringLiteral("id"), QVariant::fromValue<qint64>(m_server.id)},
        {QStringLiteral("server_country"), m_server.country},
        {QStringLiteral("server_name"), m_server.name},
        {QStringLiteral("server_address"), m_server.serverAddress},
    };
}

EventParameters DisconnectFromVpnEvent::toMap() const
{
    return {
        {QStringLiteral("server_id"), QVariant::fromValue<qint64>(m_server.id)},
        {QStringLiteral("server_country"), m_server.country},
        {QStringLiteral("server_name"), m_server.name},
        {QStringLiteral("server_address"), m_server.serverAddress},
        {QStringLiteral("user_requested"), m_userRequested ? QStringLiteral("true") : QStringLiteral("false")},
    };
}

} // namespace veln
