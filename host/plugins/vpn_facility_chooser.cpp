#include "plugins/vpn_facility_chooser.h"

#include "config/app_config.h"
#include "plugins/network_manager_vpn_facility.h"
#include "plugins/vici_vpn_facility.h"
#include "plugins/unavailable_vpn_facility.h"
#include "utils/log_category.h"

#include <QDBusConnection>
#include <QLocalSocket>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcVpnFacilityChooser, "VpnFacilityChooser")

// Opening a local socket is immediate or fails at once; the wait only bounds a stuck server.
constexpr int kViciProbeMs = 500;
} // namespace

VpnFacilityChooser::Choice VpnFacilityChooser::choose(VpnBackend configured,
                                                      const std::function<bool()> &networkManagerOnBus,
                                                      const std::function<bool()> &viciOpens)
{
    switch (configured) {
    case VpnBackend::NetworkManager:
        return Choice::NetworkManager;
    case VpnBackend::Vici:
        return Choice::Vici;
    case VpnBackend::Automatic:
        break;
    }
    if (networkManagerOnBus())
        return Choice::NetworkManager;
    if (viciOpens())
        return Choice::Vici;
    return Choice::None;
}

bool VpnFacilityChooser::viciOpens(const QString &socketPath)
{
    QString path = socketPath;
    if (path.startsWith(QLatin1String("unix://")))
        path = path.mid(7);
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool opened = socket.waitForConnected(kViciProbeMs);
    socket.abort();
    return opened;
}

QString VpnFacilityChooser::neitherMessage(const QString &viciSocket)
{
    return QStringLiteral(
               "No VPN facility: NetworkManager is not on the system bus, and charon's VICI socket %1 cannot "
               "be opened. A desktop user needs NetworkManager with strongSwan's plug-in (packages "
               "network-manager and strongswan-nm); root on a machine without NetworkManager can use "
               "charon (vpn.backend \"vici\").")
        .arg(viciSocket);
}

std::unique_ptr<VpnFacility> VpnFacilityChooser::create(const AppConfig &config)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    const Choice choice = choose(
        config.vpnBackend, [&] { return NetworkManagerVpnFacility::isOnBus(bus); },
        [&] { return viciOpens(config.viciSocket); });
    const QString how = config.vpnBackend == VpnBackend::Automatic ? QStringLiteral("vpn.backend \"auto\"")
                                                                   : QStringLiteral("vpn.backend set");
    switch (choice) {
    case Choice::NetworkManager:
        qCInfo(lcVpnFacilityChooser).noquote() << QStringLiteral("using NetworkManager (%1)").arg(how);
        return std::make_unique<NetworkManagerVpnFacility>(NetworkManagerVpnFacility::Options{config.vpnCaCertificate});
    case Choice::Vici:
        qCInfo(lcVpnFacilityChooser).noquote()
            << QStringLiteral("using strongSwan's charon over VICI at %1 (%2)").arg(config.viciSocket, how);
        return std::make_unique<ViciVpnFacility>(ViciVpnFacility::Options{config.viciSocket, config.vpnCaCertificate,
                                                                          config.vpnInitiateTimeoutMs,
                                                                          config.vpnDpdDelaySeconds});
    case Choice::None:
        break;
    }
    const QString why = neitherMessage(config.viciSocket);
    qCWarning(lcVpnFacilityChooser).noquote() << why;
    return std::make_unique<UnavailableVpnFacility>(why);
}

} // namespace veln
