#pragma once

#include "services/vpn_status.h"
#include "utils/logger.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

namespace veln {

class BinaryMessenger;
class MethodChannel;
class VpnService;

// Mirrors the tunnel status in the menu-bar icon over "com.quorvix.desktop/tray": the icon shows
// connected or disconnected, the translated tooltip names the exact status.
class MacOSTrayService : public QObject, private Logger
{
    Q_OBJECT

public:
    static inline const QString kChannelName = QStringLiteral("com.quorvix.desktop/tray");

    // messenger: the engine's, which carries the tray channel to the host.
    MacOSTrayService(VpnService &vpnService, BinaryMessenger &messenger);
    ~MacOSTrayService() override;

    // "initialize", then the current status; from then on every broadcast. A failing
    // "initialize" is thrown (start-up cannot go on without the tray's native end).
    QCoro::Task<void> init();
    // Sends status and tooltip again, translated in the current language.
    QCoro::Task<void> refreshTooltip();
    // For QML (the language screen, once a new language is in effect).
    Q_INVOKABLE QCoro::QmlTask refreshTooltipFromQml();

    // "connected" for connected, "disconnected" for everything else.
    static QString trayStatusFor(VPNStatus status);
    static QString tooltipKeyFor(VPNStatus status);

private:
    // Broadcasts are sent one after another, so each status reaches the host with its tooltip.
    void enqueue(VPNStatus status);
    QCoro::Task<void> drain();
    QCoro::Task<void> _updateTray(VPNStatus status);
    QString _tooltipForStatus(VPNStatus status) const;

    VpnService &m_vpnService;
    std::unique_ptr<MethodChannel> m_channel;
    std::deque<VPNStatus> m_pending;
    bool m_draining = false;
    QObject m_listening; // context of the broadcast connection; it ends with the service
};

} // namespace veln
