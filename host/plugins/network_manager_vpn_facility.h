#pragma once

#include "platform/vpn_facility.h"
#include "utils/background_tasks.h"
#include "utils/step_times.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace veln {

// The VPN facility of a Linux desktop: NetworkManager, over QtDBus on the system bus, with
// strongSwan's NetworkManager plug-in (charon-nm) running the IKEv2 + EAP tunnel.
//
// An ordinary user may drive it: polkit lets an active local user add a profile private to
// them ("settings.modify.own") and activate it ("network-control"); charon's VICI socket, by
// contrast, is root's alone.
//
// connect() adds an in-memory profile (never written to disk, never autoconnected), visible to
// this user only, with the password as an in-memory secret, and activates it. The profile has
// a fixed UUID per user, so after a restart of the app the same profile is found among the
// active connections and followed; it is deleted once the tunnel is down. The tunnel is not
// bound to this process: it stays up when the app quits, as the connected time must survive.
//
// Leaks: the profile asks for IPv6 as well as IPv4, so a server that assigns IPv6 tunnels it;
// IPv6 the server does not assign meets the profile's own blackhole routes (::/1, 8000::/1) and
// goes nowhere while the profile is up. Its resolvers have a negative DNS priority and the
// routing domain "~.", so NetworkManager asks only them while it is up.
//
// The kill switch is a second in-memory profile of this user, "Veln VPN kill switch": a bridge
// without ports (a dead-end device every kernel has, unlike dummy), whose only work is to carry
// routing rules that NetworkManager installs and removes with it. They sit after charon-nm's
// own rule (priority 220, table 220, where the tunnel's routes are) and before the main table:
// IKE and ESP to the server and the routes of the attached networks (the main table without its
// default route) are looked up as usual; everything else, IPv4 and IPv6, meets a blackhole rule.
// So the tunnel, once up, carries everything; while it is not up only IKE and ESP to the server
// and local traffic leave. The rules need no IP configuration on the bridge, which keeps
// its activation to milliseconds (an address would be announced for two seconds first). The
// profile is never on disk (a reboot or a restart of NetworkManager ends it), it outlives the app
// and is found again by its fixed UUID; liftBlock() deletes it.
//
// States: NetworkManager's VPN states prepare, need-auth, connect and ip-config-get are
// connecting; activated is connected; disconnect() is disconnecting until the disconnected
// report; failed, or disconnected while connecting, is error (with lastFailure() in words)
// followed by disconnected. An attempt NetworkManager ends without a reason stays connecting
// for up to lateLoginFailure, until the plug-in's login failure for it may have come.
class NetworkManagerVpnFacility : public VpnFacility
{
    Q_OBJECT
public:
    struct Options
    {
        QString caCertificateFile;                          // PEM the server chains to; empty = the system's CAs
        QDBusConnection bus = QDBusConnection::systemBus(); // tests pass a connection of their own
        // Where NetworkManager finds its VPN plug-ins (their .name files), as it looks itself.
        QStringList pluginDirectories{QStringLiteral("/usr/lib/NetworkManager/VPN"),
                                      QStringLiteral("/etc/NetworkManager/VPN")};
    };

    static inline const QString serviceType = QStringLiteral("org.freedesktop.NetworkManager.strongswan");
    static inline const QString connectionName = QStringLiteral("Veln VPN");
    static inline const QString blockName = QStringLiteral("Veln VPN kill switch");
    // The block's routing rules: after charon-nm's (220), before the main table's (32766).
    static constexpr uint blockRulePriority = 30100;
    // How long an attempt NetworkManager ended without a reason waits for the plug-in's word on
    // it: charon-nm now and then sends its login failure only after NetworkManager has already
    // failed the attempt, and a refusal read as an ordinary failure is tried again in vain.
    static constexpr std::chrono::milliseconds lateLoginFailure{1000};
    // The longest a block waits for the tunnel asked for beside it to send its requests first.
    static constexpr std::chrono::milliseconds tunnelRequestsWait{2000};

    explicit NetworkManagerVpnFacility(Options options, QObject *parent = nullptr);

    // True when NetworkManager has its name on that bus (asked synchronously, for the choice of
    // facility at start).
    static bool isOnBus(const QDBusConnection &bus);

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> connect(IkeEapConfig config) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<FacilityState> currentState() override;
    QCoro::Task<void> blockOutsideTunnel(QString serverAddress) override;
    QCoro::Task<void> liftBlock() override;
    QCoro::Task<bool> blockInForce() override;

    FacilityState state() const { return m_state; }
    // Why the last connection attempt failed, in words; empty if none failed.
    QString lastFailure() const { return m_lastFailure; }
    bool lastFailureRefusedCredentials() const override;
    bool lastDownAskedFor() const override { return m_downAskedFor; }
    // charon-nm runs no dead-peer detection: NetworkManager keeps a tunnel to a server that
    // restarted (and forgot it) activated.
    bool detectsDeadPeers() const override { return false; }
    // NetworkManager's version, known after initialise().
    QString networkManagerVersion() const { return m_version; }
    // The UUID of this user's profile (the same on every run).
    QString profileUuid() const { return m_uuid; }
    // The UUID of this user's kill-switch profile (the same on every run) and its device.
    QString blockUuid() const { return m_blockUuid; }
    QString blockInterface() const { return m_blockInterface; }
    // Profile clean-ups still waiting for NetworkManager's answer (nobody else waits for them).
    int cleanUpsRunning() const { return m_background.running(); }
    // Where the last blockOutsideTunnel()'s time went, step by step.
    const QList<StepTimes::Step> &lastBlockSteps() const { return m_blockSteps.steps(); }
    // NetworkManager's object path of the active connection followed, empty when none.
    QString activeConnectionPath() const { return m_active; }

    // A VPN state reason of NetworkManager (NMActiveConnectionStateReason's VPN subset) in words.
    static QString reasonInWords(uint reason);

private:
    struct ActiveVpn
    {
        QString active;  // the active connection's path
        QString profile; // the settings connection's path
        uint vpnState = 0;
    };

    static QDBusMessage request(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments);
    static QDBusMessage propertyRequest(const QString &path, const QString &interface, const QString &name);
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    QCoro::Task<QVariant> property(QDBusMessage getter);
    QCoro::Task<std::optional<ActiveVpn>> findOwnActive();
    QCoro::Task<void> deleteProfile(QString profile);
    enum class StaleProfile { Delete, DeleteUnlessConnecting };
    QCoro::Task<void> deleteStaleProfile(StaleProfile how);
    QVariant settings(const IkeEapConfig &config) const;
    QVariant blockSettings(const QList<QHostAddress> &servers) const;
    QCoro::Task<QList<QHostAddress>> resolve(QString host);
    QCoro::Task<QString> profileByUuid(QString uuid);
    QCoro::Task<QString> activeByUuid(QString uuid);
    QCoro::Task<void> waitUntilActivated(QString active);
    void checkPlugin() const;
    void applyVpnState(uint state, uint reason);
    void endAttempt(uint reason);
    void concludeHeldAttempt();
    void fail(const QString &why);
    void settleDown();
    void moveTo(FacilityState state);

Q_SIGNALS:
    // The addresses of the server a block is being put up for are known (m_blockedAddress).
    void blockResolved();
    // A connect has sent NetworkManager its last request (or ended before it).
    void tunnelRequestsSent();
    // NetworkManager reported a new state of an active connection (NMActiveConnectionState).
    void activeStateChanged(QString activePath, uint state);

private Q_SLOTS:
    void onVpnStateChanged(uint state, uint reason, const QDBusMessage &message);
    void onActiveStateChanged(uint state, uint reason, const QDBusMessage &message);
    void onPluginFailure(uint failure);
    void onNetworkManagerGone();

private:
    Options m_options;
    QString m_uuid;
    QString m_blockUuid;
    QString m_blockInterface;
    QString m_login;
    QString m_version;
    bool m_initialised = false;

    FacilityState m_state = FacilityState::Disconnected;
    QString m_active;  // the active connection followed
    QString m_profile; // our profile's settings path while it exists
    QString m_serverAddress;
    // The block's resolution of a server name: charon-nm is given the address itself, since
    // with the block in force its own look-up may go nowhere (the network's resolver is outside).
    QString m_blockedHost;
    QHostAddress m_blockedAddress;
    QString m_resolvingFor; // the server whose addresses a block is looking up now
    QString m_lastFailure;
    bool m_downAskedFor = false; // the last VPN disconnected came with "disconnected by the user"
    QString m_pluginFailure;     // what the VPN plug-in itself said went wrong, this attempt
    // An attempt NetworkManager ended without a reason, its verdict held for the plug-in's word
    // (lateLoginFailure); the facility reads connecting meanwhile.
    QTimer *m_verdictHold = nullptr;
    uint m_heldReason = 0;
    QElapsedTimer m_attemptEnded;                    // since NetworkManager ended the last attempt
    bool m_activating = false;                       // between ActivateConnection and its answer
    int m_connectsRunning = 0;                       // connect() calls not yet returned
    bool m_tunnelRequestsPending = false;            // a connect's requests not all sent yet
    quint64 m_changes = 0;                           // bumped by every move of m_state
    QHash<QString, QPair<uint, uint>> m_earlyStates; // reports that overtook that answer
    BackgroundTasks m_background;                    // profile clean-ups nobody waits for
    StepTimes m_blockSteps;
};

} // namespace veln
