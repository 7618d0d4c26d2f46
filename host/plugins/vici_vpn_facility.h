#pragma once

#include "platform/vpn_facility.h"
#include "plugins/nftables_kill_switch.h"
#include "plugins/vici/vici_connection.h"

#include <QByteArray>
#include <QStringList>
#include <QTimer>

namespace veln {

// The VPN facility on Linux: strongSwan's charon, driven over its VICI socket.
//
// Three VICI connections, because charon answers one request at a time per connection:
//  - commands: load-conn, load-shared, load-cert, terminate, list-sas;
//  - initiator: the blocking `initiate`, whose answer (success or failure, after the whole IKE
//    exchange) is read asynchronously, so terminate and list-sas are never stuck behind it;
//  - events: ike-updown, child-updown, ike-rekey, child-rekey and log, for this IKE_SA only.
//
// State: connecting from the initiate request until the CHILD_SA is up; connected on
// child-updown up (or initiate's success, whichever comes first); disconnecting from terminate
// until the SA is gone; disconnected on down events; error when initiate fails (wrong password,
// unreachable server, rejected certificate), then disconnected. Rekeys change nothing.
//
// charon may go away (killed, restarted by its service manager): the SAs it held are gone with
// it, so a tunnel that was up or on its way ends in error, then disconnected. The facility then
// opens the socket again by itself, retrying with a growing pause, and reports the state charon
// holds once it is back, so the state stream goes on without a restart of the application.
//
// Other clients of the same charon (a second instance of the application, swanctl) may use the
// connection name too. Events are followed by name, so their tunnel is reported like our own,
// and the definition and secret are loaded again before every initiate: what charon holds under
// the name may be theirs.
class ViciVpnFacility : public VpnFacility
{
    Q_OBJECT
public:
    struct Options
    {
        QString socketPath;        // charon's VICI socket ("unix://" prefix allowed)
        QString caCertificateFile; // PEM the server chains to; empty = the system's CAs
        int initiateTimeoutMs = 0; // 0 = charon's retransmit sequence decides
        int dpdDelaySeconds = 30;  // 0 = no dead-peer detection
    };

    static inline const QByteArray connectionName = QByteArrayLiteral("Veln VPN");

    explicit ViciVpnFacility(Options options, QObject *parent = nullptr);

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> connect(IkeEapConfig config) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<void> dropDeadTunnel() override;
    QCoro::Task<FacilityState> currentState() override;
    // An nftables table in the network namespace of the charon behind the socket (see
    // NftablesKillSwitch); charon must be reachable.
    QCoro::Task<void> blockOutsideTunnel(QString serverAddress) override;
    QCoro::Task<void> liftBlock() override;
    QCoro::Task<bool> blockInForce() override;

    // The shunt that drops IPv6 while a tunnel is wanted whose server assigns no IPv6 address.
    static inline const QByteArray ipv6BlockName = QByteArrayLiteral("Veln VPN IPv6 block");

    FacilityState state() const { return m_state; }
    // True while the VICI connections to charon are open.
    bool isOpen() const { return m_open; }
    // Why the last connection attempt failed, from charon's answer and its log; empty if none.
    QString lastFailure() const { return m_lastFailure; }
    bool lastFailureRefusedCredentials() const override;

Q_SIGNALS:
    // An attempt to open the VICI connections ended (opened or not); callers that found one
    // under way wait for it rather than open the same connections twice.
    void openingEnded();

private:
    QCoro::Task<void> ensureOpen();
    QCoro::Task<void> reopen();
    QCoro::Task<void> loadTrustAnchors();
    QCoro::Task<void> runInitiate(quint64 attempt);
    // waitForPeerMs: how long charon waits for the peer's answer to its DELETE before it drops
    // the SA regardless (-1: drops it at once).
    QCoro::Task<void> takeDown(int waitForPeerMs);
    QCoro::Task<void> terminateSa(int waitForPeerMs);
    QCoro::Task<void> settleAfterTerminate(ViciMessage answer);
    QCoro::Task<std::optional<ViciMessage>> findSa();
    ViciMessage connectionDefinition(const IkeEapConfig &config) const;
    FacilityState stateOf(const ViciMessage &sa) const;
    void onEvent(const QByteArray &name, const ViciMessage &message);
    void onConnectionLost(const QString &reason);
    QString failureReason(const QByteArray &errmsg);
    static bool tellsWhy(const QString &logLine);
    void moveTo(FacilityState state);
    QCoro::Task<qint64> charonProcess();
    QCoro::Task<void> installIpv6Block();
    QCoro::Task<void> removeIpv6Block();
    QCoro::Task<void> keepIpv6BlockFor(FacilityState state);

    Options m_options;
    ViciConnection *m_commands;
    ViciConnection *m_initiator;
    ViciConnection *m_events;
    bool m_open = false;
    bool m_opening = false;
    bool m_anchorsLoaded = false;
    QByteArray m_caPem;
    QTimer m_reopenTimer; // after charon went away: the next try to open its socket
    int m_reopenDelayMs = 0;
    quint64 m_updownEvents = 0; // up and down events handled so far

    FacilityState m_state = FacilityState::Disconnected;
    bool m_initiating = false;
    bool m_cancelRequested = false;
    quint64 m_attempt = 0;
    QByteArray m_ikeUniqueId; // the SA we follow; changes on IKE rekey
    QString m_serverAddress;
    QString m_username;
    QStringList m_failureLog; // this attempt's log lines that tell why it failed
    QString m_lastFailure;
    NftablesKillSwitch m_killSwitch;
    bool m_ipv6Blocked = false;
};

} // namespace veln
