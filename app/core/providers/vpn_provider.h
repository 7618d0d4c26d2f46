#pragma once

#include "models/server_model.h"
#include "services/vpn_status.h"
#include "utils/logger.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class Clock;
class Haptics;
class NetworkService;
class PreferencesService;
class ServersProvider;
class SnackBarService;
class Timer;
class UserProvider;
class VpnService;

// The connection controller the screens drive: checks that a connection may be made (a
// signed-in user, a chosen server), reports each connection intent, asks VpnService to connect,
// disconnect or change servers, keeps the connected time (recomputed every second from the stored
// start time, so it survives a restart while the tunnel stays up) and turns connection attempts
// that fall back or hang into the "try_again_later" notice.
class VpnProvider : public QObject, private Logger
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("providers/servers_provider.h")
    // VPNStatus in declaration order: 0 connected, 1 disconnected, 2 connecting, 3 disconnecting.
    Q_PROPERTY(int status READ statusIndex NOTIFY changed)
    Q_PROPERTY(double connectionTimeMs READ connectionTimeMs NOTIFY changed)
    Q_PROPERTY(QString connectionTimeText READ connectionTimeText NOTIFY changed)
    Q_PROPERTY(bool isSessionRunning READ isSessionRunning NOTIFY changed)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY changed)
    Q_PROPERTY(QVariantMap server READ serverMap NOTIFY changed)

public:
    // What the controller reads of the user state: an object that signals changed() and whether
    // a session exists. UserProvider in the application; a stand-in in tests.
    struct UserState
    {
        QObject *holder = nullptr;
        std::function<bool()> isAuthorized;
    };

    VpnProvider(UserProvider &userProvider, SnackBarService &snackBar, PreferencesService &preferences,
                std::unique_ptr<NetworkService> network, VpnService &vpnService, Haptics *haptics = nullptr,
                Clock *clock = nullptr, QObject *parent = nullptr);
    // haptics: nullptr → the engine's plug-in when there is one; clock: nullptr → Clock::current().
    VpnProvider(UserState userState, SnackBarService &snackBar, PreferencesService &preferences,
                std::unique_ptr<NetworkService> network, VpnService &vpnService, Haptics *haptics = nullptr,
                Clock *clock = nullptr, QObject *parent = nullptr);
    ~VpnProvider() override;

    // QML's instance: the one the provider tree created (C++-owned); set by its constructor.
    static VpnProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    static VpnProvider *instance();

    // Started by the provider tree, not awaited. Never throws.
    QCoro::Task<void> init();

    const std::optional<ServerModel> &server() const;
    VPNStatus status() const;
    std::chrono::seconds connectionTime() const { return std::chrono::seconds(m_sessionSeconds); }
    bool isSessionRunning() const { return m_isSessionRunning; }

    // Never throw: the tunnel service handles connect and disconnect failures.
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect(bool userRequested = false);
    QCoro::Task<void> changeServer(ServerModel server);
    void setServer(const std::optional<ServerModel> &server);
    void dispose();

    // QML forms, started and left to finish (they never throw). changeServerTo picks the record
    // with `serverId` from the server list (the EAP credential never passes through QML).
    Q_INVOKABLE void startConnect();
    Q_INVOKABLE void startDisconnect(bool userRequested);
    Q_INVOKABLE void changeServerTo(veln::ServersProvider *catalogue, qint64 serverId);

    // Whether the connecting time-out is running (for tests of the detector).
    bool isConnectingTimerActive() const;

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void startValidation();

private:
    class ConnectionErrorDetector;

    void notifyListeners() { Q_EMIT changed(); }
    int statusIndex() const { return int(status()); }
    double connectionTimeMs() const { return double(m_sessionSeconds) * 1000.0; }
    QString connectionTimeText() const;
    bool hasServer() const { return server().has_value(); }
    QVariantMap serverMap() const;
    bool isAuthorized() const { return m_user.isAuthorized && m_user.isAuthorized(); }
    void showError(const QString &key);
    void hapticSuccess();

    QCoro::Task<void> _validateConnection();
    QCoro::Task<void> _reportConnectionIntent();
    QCoro::Task<void> _onConnectingTimeout();
    void _onVpnStatus(VPNStatus status);
    void _startSessionTimer();
    void _tickSession();
    void _syncSecondsPassed();
    void _bootstrapSessionFromStored();
    void _stopSessionTimer();
    void _resetVPNTimePrefs();

    PreferencesService &m_preferences;
    std::unique_ptr<NetworkService> m_network;
    SnackBarService &m_snackBar;
    UserState m_user;
    std::unique_ptr<ConnectionErrorDetector> m_errorDetector;
    VpnService &m_vpnService;
    Haptics *m_haptics;
    Clock &m_clock;
    QMetaObject::Connection m_statusListener;
    QMetaObject::Connection m_userListener;
    qint64 m_sessionSeconds = 0;
    std::unique_ptr<Timer> m_sessionTimer;
    bool m_isSessionRunning = false;
    bool m_disposed = false;
};

} // namespace veln
