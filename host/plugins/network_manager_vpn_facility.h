#pragma once

#include "platform/vpn_facility.h"
#include "utils/background_tasks.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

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
// States: NetworkManager's VPN states prepare, need-auth, connect and ip-config-get are
// connecting; activated is connected; disconnect() is disconnecting until the disconnected
// report; failed, or disconnected while connecting, is error (with lastFailure() in words)
// followed by disconnected.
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

    explicit NetworkManagerVpnFacility(Options options, QObject *parent = nullptr);

    // True when NetworkManager has its name on that bus (asked synchronously, for the choice of
    // facility at start).
    static bool isOnBus(const QDBusConnection &bus);

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> connect(IkeEapConfig config) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<FacilityState> currentState() override;

    FacilityState state() const { return m_state; }
    // Why the last connection attempt failed, in words; empty if none failed.
    QString lastFailure() const { return m_lastFailure; }
    // NetworkManager's version, known after initialise().
    QString networkManagerVersion() const { return m_version; }
    // The UUID of this user's profile (the same on every run).
    QString profileUuid() const { return m_uuid; }
    // Profile clean-ups still waiting for NetworkManager's answer (nobody else waits for them).
    int cleanUpsRunning() const { return m_background.running(); }
    // NetworkManager's object path of the active connection followed, empty when none.
    QString activeConnectionPath() const { return m_active; }

    // A VPN state reason of NetworkManager (NMActiveConnectionStateReason's VPN subset) in words.
    static QString reasonInWords(uint reason);

private:
    struct ActiveVpn
    {
        QString active;   // the active connection's path
        QString profile;  // the settings connection's path
        uint vpnState = 0;
    };

    static QDBusMessage request(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments);
    static QDBusMessage propertyRequest(const QString &path, const QString &interface, const QString &name);
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    QCoro::Task<QVariant> property(QDBusMessage getter);
    QCoro::Task<std::optional<ActiveVpn>> findOwnActive();
    QCoro::Task<void> deleteProfile(QString profile);
    QCoro::Task<void> deleteStaleProfile();
    QVariant settings(const IkeEapConfig &config) const;
    void checkPlugin() const;
    void applyVpnState(uint state, uint reason);
    void fail(const QString &why);
    void settleDown();
    void moveTo(FacilityState state);

private Q_SLOTS:
    void onVpnStateChanged(uint state, uint reason, const QDBusMessage &message);
    void onPluginFailure(uint failure);
    void onNetworkManagerGone();

private:
    Options m_options;
    QString m_uuid;
    QString m_login;
    QString m_version;
    bool m_initialised = false;

    FacilityState m_state = FacilityState::Disconnected;
    QString m_active;   // the active connection followed
    QString m_profile;  // our profile's settings path while it exists
    QString m_serverAddress;
    QString m_lastFailure;
    QString m_pluginFailure;            // what the VPN plug-in itself said went wrong, this attempt
    bool m_activating = false;          // between ActivateConnection and its answer
    QHash<QString, QPair<uint, uint>> m_earlyStates; // reports that overtook that answer
    BackgroundTasks m_background;       // profile clean-ups nobody waits for
};

} // namespace veln
