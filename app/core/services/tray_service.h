#pragma once

#include "services/vpn_status.h"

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

// Mirrors the tunnel status in the tray icon over "com.quorvix.desktop/tray": the icon shows
// connected or disconnected, the translated tooltip names the exact status.
class TrayService : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannelName = QStringLiteral("com.quorvix.desktop/tray");

    // messenger: the engine's, which carries the tray channel to the host.
    TrayService(VpnService &vpnService, BinaryMessenger &messenger);
    ~TrayService() override;

    // "initialize", then the current status; from then on every broadcast. A failing
    // "initialize" is thrown (start-up cannot go on without the tray's native end).
    QCoro::Task<void> init();
    // Sends status and tooltip again, translated in the current language.
    QCoro::Task<void> refreshTooltip();
    // For QML (the language screen, once a new language is in effect).
    Q_INVOKABLE QCoro::QmlTask startRefreshTooltip();

    // "connected" for connected, "disconnected" for everything else.
    static QString trayStatusFor(VpnStatus status);
    static QString tooltipKeyFor(VpnStatus status);

private:
    // Broadcasts are sent one after another, so each status reaches the host with its tooltip.
    void enqueue(VpnStatus status);
    QCoro::Task<void> drain();
    QCoro::Task<void> updateTray(VpnStatus status);
    QString tooltipForStatus(VpnStatus status) const;

    VpnService &m_vpnService;
    std::unique_ptr<MethodChannel> m_channel;
    std::deque<VpnStatus> m_pending;
    bool m_draining = false;
    QObject m_listening; // context of the broadcast connection; it ends with the service
};

} // namespace veln
