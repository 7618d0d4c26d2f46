#pragma once

#include "platform/vpn_facility.h"
#include "records/server_model.h"
#include "services/reconnect/reconnect_policy.h"
#include "utils/background_tasks.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace veln {

class Clock;
class Timer;
class VpnService;

// Brings the tunnel back by itself while the user wants it: after a drop the user did not ask
// for (dead-peer detection, a server restart, the facility's daemon failing, a changed network)
// it connects to the same server again, following ReconnectPolicy, until the tunnel is up, the
// user disconnects, or a failure that retrying cannot mend stops it. While it works the status
// reads connecting (VpnService's hooks) and the connected time runs on from the user's Connect.
// It never touches the kill switch: the block the user's Connect put in place stays while the
// tunnel is away, and after it stops, until the user acts.
class AutoReconnect : public QObject
{
    Q_OBJECT
public:
    // Idle: the user does not want the tunnel. Watching: the user asked, the tunnel is not up yet
    // (the user's own attempt). Up: the tunnel is up. Waiting: a drop or a failed attempt, the
    // next attempt is timed. Attempting: the facility was asked to connect. Restarting: a tunnel
    // found dead (after sleep) is being taken down to be made anew. Stopped: given up, for
    // stopReason().
    enum class State { Idle, Watching, Up, Waiting, Attempting, Restarting, Stopped };
    Q_ENUM(State)
    using StopReason = ReconnectPolicy::StopReason;

    // Where fresh credentials come from when the server refused the saved ones: the catalogue's
    // record of the server with this id (none when it no longer lists it).
    using FreshServer = std::function<QCoro::Task<std::optional<ServerModel>>(qint64 serverId)>;
    // Whether the tunnel carries traffic (a probe through it, an answer within patience); asked on
    // resume from sleep, after a change of network and, where the facility has no dead-peer
    // detection, periodically.
    using TunnelProbe = std::function<QCoro::Task<bool>(std::chrono::milliseconds patience)>;
    // Whether this machine has a route to the server now. Without one a probe tells nothing
    // (the link is away): the SA is left to the facility, which resumes it when a route is
    // back (MOBIKE), and the next change checks again. Default: routeToServerExists().
    using RouteCheck = std::function<bool(const QString &serverAddress)>;
    static bool routeToServerExists(const QString &serverAddress);

    static constexpr std::chrono::milliseconds kAttemptTimeout{15000};
    // After a change of network while up, the tunnel is checked once the burst of changes is
    // over (an address, its routes and the link come one after another).
    static constexpr std::chrono::milliseconds kSettleAfterChange{1000};
    // Changes this soon after the tunnel came up are its own (its virtual address, its routes).
    static constexpr std::chrono::milliseconds kOwnChanges{3000};
    // Tunnels made anew because the probe failed, before the probe is no longer trusted (an
    // unreachable probe target would otherwise tear down every new tunnel).
    static constexpr int kProbeRestartsTrusted = 2;
    // How often a tunnel that is up is probed when the facility has no dead-peer detection of
    // its own (a server that restarted is found within this time).
    static constexpr std::chrono::milliseconds kLivenessInterval{20000};
    // How long a probe waits for an answer. After sleep or a change of network a dead tunnel must
    // be found quickly: its new one is due within seconds of the network's return. The periodic
    // check of a tunnel in use can wait out a busy link, whose queues may hold an answer back
    // for more than a second.
    static constexpr std::chrono::milliseconds kQuickProbe{1500};
    static constexpr std::chrono::milliseconds kPatientProbe{3000};

    AutoReconnect(VpnService &service, VpnFacility &facility, Clock &clock, FreshServer freshServer,
                  TunnelProbe probe = {}, ReconnectPolicy policy = ReconnectPolicy(), RouteCheck routeCheck = {},
                  QObject *parent = nullptr);
    ~AutoReconnect() override;

    State state() const { return m_state; }
    StopReason stopReason() const { return m_stopReason; }
    // Since the user's last Connect the tunnel dropped at least once: what happens now is the
    // client's doing, so the connection error notices stay silent.
    bool inCharge() const { return m_inCharge; }
    // Attempts made by this object since the user's last Connect.
    int attempts() const { return m_attempts; }

public Q_SLOTS:
    // The network changed (another one took over, it came back): an attempt that waits goes now;
    // a tunnel that is up is checked (it may have survived, MOBIKE, or the server lost it).
    void networkChanged();
    // The machine woke up: the tunnel is checked, and made anew when it is dead.
    void resumed();

Q_SIGNALS:
    void stateChanged(veln::AutoReconnect::State state);
    // For the desktop's notifications: the tunnel dropped unexpectedly, it is back, or the
    // reconnect gave up (and why).
    void dropped();
    void restored();
    void stopped(veln::ReconnectPolicy::StopReason reason);

private:
    void onIntent(bool wanted);
    void onReport(FacilityState report);
    bool holds(FacilityState report) const;
    void apply(ReconnectPolicy::Decision decision);
    void schedule(std::chrono::milliseconds delay);
    void stop(StopReason reason);
    void moveTo(State state);
    void cancelTimers();
    QCoro::Task<void> attempt(bool refreshCredentials);
    QCoro::Task<void> checkTunnel(QString occasion, std::chrono::milliseconds patience);
    QCoro::Task<void> restart();
    void onAttemptTimeout();

    VpnService &m_service;
    VpnFacility &m_facility;
    Clock &m_clock;
    FreshServer m_freshServer;
    TunnelProbe m_probe;
    RouteCheck m_routeCheck;
    ReconnectPolicy m_policy;
    State m_state = State::Idle;
    StopReason m_stopReason = StopReason::None;
    bool m_inCharge = false;
    bool m_refreshNext = false;
    bool m_atOnceNext = false;
    int m_attempts = 0;
    int m_probeRestarts = 0;
    QDateTime m_upSince;
    quint64 m_generation = 0; // a user action makes every task started before it moot
    std::unique_ptr<Timer> m_retryTimer;
    std::unique_ptr<Timer> m_attemptTimer;
    std::unique_ptr<Timer> m_checkTimer;
    std::unique_ptr<Timer> m_livenessTimer;
    BackgroundTasks m_background;
};

} // namespace veln
