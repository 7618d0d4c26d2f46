#include "support/network_manager_lab.h"

#include "support/tunnel_lab.h"

#include <QFile>
#include <QNetworkInterface>
#include <QProcess>

namespace veln::test {

std::optional<NetworkManagerLab> NetworkManagerLab::fromEnvironment()
{
    const QString dir = qEnvironmentVariable("VELN_NM_LAB");
    if (dir.isEmpty())
        return std::nullopt;
    QFile env(dir + QStringLiteral("/lab.env"));
    if (!env.open(QIODevice::ReadOnly))
        return std::nullopt;
    NetworkManagerLab lab;
    for (const QByteArray &line : env.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            lab.m_values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return lab;
}

ServerModel NetworkManagerLab::server() const
{
    return ServerModel{1,
                       QStringLiteral("Lab server"),
                       QStringLiteral("xx"),
                       QStringLiteral("Lab"),
                       value(QStringLiteral("SERVER_ADDR")),
                       value(QStringLiteral("VPN_USER")),
                       value(QStringLiteral("VPN_PASSWORD")),
                       true,
                       std::nullopt};
}

std::optional<ViciMessage> NetworkManagerLab::serverSa() const
{
    return TunnelLab::saOn(value(QStringLiteral("SERVER_VICI")), value(QStringLiteral("SERVER_CONNECTION")).toUtf8());
}

QString NetworkManagerLab::virtualAddress() const
{
    const QString prefix = value(QStringLiteral("POOL_PREFIX"));
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QString address = entry.ip().toString();
            if (!prefix.isEmpty() && address.startsWith(prefix))
                return address;
        }
    }
    return QString();
}

bool NetworkManagerLab::ping() const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ping"),
                  {QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-i"), QStringLiteral("0.2"),
                   QStringLiteral("-W"), QStringLiteral("2"), value(QStringLiteral("INSIDE_ADDR"))});
    if (!process.waitForFinished(15000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TunnelLivenessProbe NetworkManagerLab::tunnelProbe() const
{
    return TunnelLivenessProbe(value(QStringLiteral("INSIDE_ADDR")), 9);
}

bool NetworkManagerLab::setPermitted(bool permitted) const
{
    QFile deny(value(QStringLiteral("DENY_FILE")));
    if (permitted)
        return !deny.exists() || deny.remove();
    return deny.open(QIODevice::WriteOnly);
}

} // namespace veln::test
