#pragma once

#include "records/server_model.h"
#include "services/kill_switch.h"
#include "platform/vpn_facility.h"
#include "services/vpn_status.h"
#include "services/vpn_status_broadcast.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace veln {

class AnalyticsService;
class PreferencesService;

// The client's only bridge to the system VPN facility: remembers the chosen server, asks the
// facility to connect or disconnect, and mirrors the facility's reports as VpnStatus on
// onChange(). connect() and disconnect() never set the status; only facility reports do.
class VpnService
{
public:
    VpnService(PreferencesService &preferences, AnalyticsService &analytics, VpnFacility &facility);

    // Loads the saved server, initialises the facility, follows its reports and applies its
    // current state. A saved server that cannot be used (unreadable, or its secret lost) counts
    // as none chosen. Throws when the facility fails.
    QCoro::Task<void> init();

    // The status broadcast (see VpnStatusBroadcast: connect with Qt::QueuedConnection).
    VpnStatusBroadcast *onChange() { return &m_broadcast; }
    VpnStatus status() const { return m_status; }
    const std::optional<ServerModel> &server() const { return m_server; }

    // Failures are logged, never thrown; the outcome arrives on onChange().
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect(bool userRequested);
    // While connecting or connected: disconnects, waits for the tunnel to be down, chooses the
    // server, calls onReconnect and connects again; true when this call reconnected. A second
    // change while the first waits only replaces the server: the first then reconnects to the
    // later server (calling its own onReconnect, once) and the second returns false at once.
    QCoro::Task<bool> changeServer(ServerModel server, std::function<void()> onReconnect);
    void setServer(const std::optional<ServerModel> &server);
    void dispose();

    // Called when the system refuses this user a connect or disconnect request outright
    // (polkit said no): retrying will not help, so the user is told rather than left waiting.
    // One listener; an empty function removes it.
    void setNotPermittedListener(std::function<void()> listener) { m_notPermitted = std::move(listener); }
    // Called when Connect stops because traffic outside the tunnel could not be blocked (the
    // facility's reason in words). One listener; an empty function removes it.
    void setBlockFailedListener(std::function<void(QString)> listener) { m_blockFailed = std::move(listener); }

    // "Block traffic outside the VPN": engaged by connect(), kept by a change of server and a
    // drop, released by disconnect(true) and by endProtection().
    KillSwitch &killSwitch() { return m_killSwitch; }
    const KillSwitch &killSwitch() const { return m_killSwitch; }
    // The user is gone (signed out, account deleted): the tunnel is no longer wanted and any
    // block is lifted.
    QCoro::Task<void> endProtection();
    // The setting "Block traffic outside the VPN", applied to the tunnel wanted now.
    QCoro::Task<void> setBlockOutsideTunnel(bool on);

    // Where the automatic reconnect hooks in (AutoReconnect). intent: told true when the user's
    // connect() is taken and false on every disconnect(). report: told each facility report
    // first. holds: whether a reconnect is under way for this report (no side effects), so the
    // status reads connecting instead of the report's. inCharge: whether the attempts now are
    // the client's own, not the user's.
    struct ReconnectHooks
    {
        std::function<void(bool wanted)> intent;
        std::function<void(FacilityState report)> report;
        std::function<bool(FacilityState report)> holds;
        std::function<bool()> inCharge;
    };
    void setReconnectHooks(ReconnectHooks hooks) { m_reconnect = std::move(hooks); }
    bool reconnectInCharge() const { return m_reconnect.inCharge && m_reconnect.inCharge(); }
    // The client's own attempt: asks the facility to connect to the chosen server again, with
    // no analytics event and nothing done to the kill switch's block (it stays in force while
    // the tunnel is away). Throws what the facility throws.
    QCoro::Task<void> reconnect();
    // Maps the facility's last report to the status again, after holds changed its answer.
    void reapplyFacilityState();
    FacilityState facilityState() const { return m_lastFacilityState; }

private:
    // A change of server under way: where it reconnects to, and what its caller runs before the
    // reconnect. A later change while it waits for the tunnel to go down replaces the server
    // only; the callback stays the waiting caller's, whose state it may reference.
    struct ServerChange
    {
        ServerModel server;
        std::function<void()> onReconnect;
    };

    void handleFacilityState(FacilityState state);
    VpnStatus statusOf(FacilityState state) const;
    void tellIntent(bool wanted);
    void setStatus(VpnStatus status);
    void reportRefusal(const std::exception &error);

    PreferencesService &m_preferences;
    AnalyticsService &m_analytics;
    VpnFacility &m_facility;
    VpnStatusBroadcast m_broadcast;
    QObject m_following; // context of the facility connection; it ends with the service
    VpnStatus m_status = VpnStatus::Disconnected;
    FacilityState m_lastFacilityState = FacilityState::Disconnected;
    std::optional<ServerModel> m_server;
    std::optional<ServerChange> m_serverChange;
    std::function<void()> m_notPermitted;
    std::function<void(QString)> m_blockFailed;
    KillSwitch m_killSwitch;
    // The block asked for beside the tunnel is not confirmed yet: an up tunnel reads connecting.
    bool m_blockUnconfirmed = false;
    ReconnectHooks m_reconnect;
};

} // namespace veln
