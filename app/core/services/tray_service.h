#pragma once

#include "platform/tray_status.h"
#include "services/vpn_status.h"

#include <QObject>
#include <QString>

namespace veln {

class Translator;

class TrayIcon;
class VpnService;

// Mirrors the tunnel status in the tray icon: the icon shows connected or disconnected, the
// translated tooltip names the exact status.
class TrayService : public QObject
{
    Q_OBJECT

public:
    // `translator` gives the tooltip's text.
    TrayService(VpnService &vpnService, TrayIcon &trayIcon, const Translator &translator);
    ~TrayService() override;

    // Puts the item in the tray with the current status; from then on every broadcast.
    void init();
    // Shows status and tooltip again, translated in the current language.
    Q_INVOKABLE void refreshTooltip();

    // Connected for connected, disconnected for everything else.
    static TrayStatus trayStatusFor(VpnStatus status);
    static QString tooltipKeyFor(VpnStatus status);

private:
    void updateTray(VpnStatus status);
    QString tooltipForStatus(VpnStatus status) const;

    VpnService &m_vpnService;
    TrayIcon &m_trayIcon;
    const Translator &m_translator;
    QObject m_listening; // context of the broadcast connection; it ends with the service
};

} // namespace veln
