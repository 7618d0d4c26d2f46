#include "services/tray_service.h"

#include "i18n/translator.h"
#include "platform/tray_icon.h"
#include "services/vpn_service.h"

namespace veln {

TrayService::TrayService(VpnService &vpnService, TrayIcon &trayIcon, const Translator &translator)
    : m_vpnService(vpnService)
    , m_trayIcon(trayIcon)
    , m_translator(translator)
{
}

TrayService::~TrayService() = default;

void TrayService::init()
{
    m_trayIcon.initialise();
    updateTray(m_vpnService.status());
    // For the life of the service. Queued: a status reaches the tray in the order broadcast,
    // after the code that changed it has run.
    QObject::connect(
        m_vpnService.onChange(), &VpnStatusBroadcast::changed, &m_listening,
        [this](VpnStatus status) { updateTray(status); }, Qt::QueuedConnection);
    // The tooltip says when traffic is held back for the tunnel, which no status change tells.
    QObject::connect(
        &m_vpnService.killSwitch(), &KillSwitch::blockingChanged, &m_listening,
        [this] { updateTray(m_vpnService.status()); }, Qt::QueuedConnection);
}

void TrayService::refreshTooltip()
{
    updateTray(m_vpnService.status());
}

TrayStatus TrayService::trayStatusFor(VpnStatus status)
{
    return status == VpnStatus::Connected ? TrayStatus::Connected : TrayStatus::Disconnected;
}

QString TrayService::tooltipKeyFor(VpnStatus status)
{
    switch (status) {
    case VpnStatus::Connected:
        return QStringLiteral("tray_status_connected");
    case VpnStatus::Disconnected:
        return QStringLiteral("tray_status_disconnected");
    case VpnStatus::Connecting:
        return QStringLiteral("tray_status_connecting");
    case VpnStatus::Disconnecting:
        return QStringLiteral("tray_status_disconnecting");
    }
    return QStringLiteral("tray_status_disconnected");
}

QString TrayService::tooltipForStatus(VpnStatus status) const
{
    if (status == VpnStatus::Disconnected && m_vpnService.killSwitch().blocking())
        return m_translator.translate(QStringLiteral("tray_status_blocked"));
    return m_translator.translate(tooltipKeyFor(status));
}

void TrayService::updateTray(VpnStatus status)
{
    // The tooltip is translated when set, so a language change shows on the next update.
    m_trayIcon.show(trayStatusFor(status));
    m_trayIcon.setToolTip(tooltipForStatus(status));
}

} // namespace veln
