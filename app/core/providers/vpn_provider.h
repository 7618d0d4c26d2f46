#pragma once

#include "records/server_model.h"
#include "records/server_summary.h"
#include "services/vpn_status.h"
#include "utils/background_tasks.h"
#include "utils/change_notifier.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class Clock;
class Translator;
class NetworkService;
class PreferencesService;
class SnackBarService;
class Timer;
class UserProvider;
class VpnService;

// The connection controller the screens drive: checks that a connection may be made (a
// signed-in user, a chosen server), reports each connection intent, asks VpnService to connect,
// disconnect or change servers, keeps the connected time (recomputed every second from the stored
// start time, so it survives a restart while the tunnel stays up) and turns connection attempts
// that fall back or hang into the "try_again_later" notice.
class VpnProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(veln::VpnStatusType::VpnStatus status READ status NOTIFY statusChanged)
    // The chosen server; isValid is false while none is chosen.
    Q_PROPERTY(veln::ServerSummary server READ serverSummary NOTIFY serverChanged)
    // Whole seconds connected, and the same as "HH:MM:SS".
    Q_PROPERTY(qint64 connectionTime READ connectionSeconds NOTIFY connectionTimeChanged)
    Q_PROPERTY(QString connectionTimeText READ connectionTimeText NOTIFY connectionTimeChanged)
    Q_PROPERTY(bool isSessionRunning READ isSessionRunning NOTIFY isSessionRunningChanged)
    // The setting "Block traffic outside the VPN".
    Q_PROPERTY(bool blockOutsideTunnel READ blockOutsideTunnel NOTIFY blockOutsideTunnelChanged)
    // Traffic is blocked because the tunnel is not up (connecting, dropped, given up): the window
    // says so and offers Disconnect, which lifts the block.
    Q_PROPERTY(bool trafficBlocked READ trafficBlocked NOTIFY trafficBlockedChanged)

public:
    // What the controller reads of the user state: an object that signals changed() and whether
    // a session exists. UserProvider in the application; a stand-in in tests.
    struct UserState
    {
        QObject *holder = nullptr;
        std::function<bool()> isAuthorized;
    };

    VpnProvider(UserProvider &userProvider, SnackBarService &snackBar, PreferencesService &preferences,
                std::unique_ptr<NetworkService> network, VpnService &vpnService, Clock &clock,
                const Translator &translator, QObject *parent = nullptr);
    VpnProvider(UserState userState, SnackBarService &snackBar, PreferencesService &preferences,
                std::unique_ptr<NetworkService> network, VpnService &vpnService, Clock &clock,
                const Translator &translator, QObject *parent = nullptr);
    ~VpnProvider() override;

    // QML's instance: the provider tree's (C++-owned).
    static VpnProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Where changeServer(id) finds the record of a server picked in the list (the catalogue).
    void setServerLookup(std::function<std::optional<ServerModel>(qint64)> lookup);

    // Started by the provider tree, not awaited. Never throws.
    QCoro::Task<void> init();

    const std::optional<ServerModel> &server() const;
    VpnStatus status() const;
    std::chrono::seconds connectionTime() const { return std::chrono::seconds(m_sessionSeconds); }
    bool isSessionRunning() const { return m_isSessionRunning; }
    // When the tunnel came up (the stored start time), while a session runs.
    std::optional<QDateTime> connectedSince() const;
    // init() has read the facility's state: status() is the tunnel's from now on.
    bool isInitialised() const { return m_initialised; }
    bool blockOutsideTunnel() const;
    bool trafficBlocked() const;
    // Work started and not awaited (the connection intent's report) that is still under way; a
    // process about to end waits for it.
    int runningBackgroundTasks() const { return m_background.running(); }

    // Never throw: the tunnel service handles connect and disconnect failures.
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect(bool userRequested = false);
    QCoro::Task<void> changeServer(ServerModel server);
    void setServer(const std::optional<ServerModel> &server);
    QCoro::Task<void> setBlockOutsideTunnel(bool on);
    void dispose();

    // QML forms (they never throw). startChangeServer takes the id of a catalogue server; an id the
    // catalogue does not hold changes nothing.
    Q_INVOKABLE QCoro::QmlTask startConnect();
    Q_INVOKABLE QCoro::QmlTask startDisconnect(bool userRequested);
    Q_INVOKABLE QCoro::QmlTask startChangeServer(qint64 serverId);
    Q_INVOKABLE QCoro::QmlTask startSetBlockOutsideTunnel(bool on);

    // Whether the connecting time-out is running (for tests of the detector).
    bool isConnectingTimerActive() const;

Q_SIGNALS:
    void changed();
    void statusChanged();
    void serverChanged();
    void connectionTimeChanged();
    void isSessionRunningChanged();
    void initialised();
    void blockOutsideTunnelChanged();
    void trafficBlockedChanged();
    // An attempt begun by connect() or a change of server failed: it fell back from connecting,
    // hung in connecting, or the system refused it.
    void connectionAttemptFailed();

private Q_SLOTS:
    void startValidation();

private:
    class ConnectionErrorDetector;

    void notifyListeners();
    qint64 connectionSeconds() const { return m_sessionSeconds; }
    QString connectionTimeText() const;
    ServerSummary serverSummary() const;
    bool isAuthorized() const { return m_user.isAuthorized && m_user.isAuthorized(); }
    void showError(const QString &key);

    QCoro::Task<void> validateConnection();
    QCoro::Task<void> reportConnectionIntent();
    QCoro::Task<void> onConnectingTimeout();
    void onVpnStatus(VpnStatus status);
    void startSessionTimer();
    void tickSession();
    void syncSecondsPassed();
    void bootstrapSessionFromStored();
    void stopSessionTimer();
    void resetVpnTimePrefs();

    PreferencesService &m_preferences;
    std::unique_ptr<NetworkService> m_network;
    SnackBarService &m_snackBar;
    UserState m_user;
    std::unique_ptr<ConnectionErrorDetector> m_errorDetector;
    VpnService &m_vpnService;
    Clock &m_clock;
    const Translator &m_translator;
    QMetaObject::Connection m_statusListener;
    QMetaObject::Connection m_userListener;
    qint64 m_sessionSeconds = 0;
    std::unique_ptr<Timer> m_sessionTimer;
    bool m_isSessionRunning = false;
    bool m_disposed = false;
    bool m_initialised = false;
    std::function<std::optional<ServerModel>(qint64)> m_serverLookup;
    ChangeNotifier<VpnStatus> m_statusNotifier;
    ChangeNotifier<ServerSummary> m_serverNotifier;
    ChangeNotifier<qint64> m_connectionTimeNotifier;
    ChangeNotifier<bool> m_sessionRunningNotifier;
    ChangeNotifier<bool> m_trafficBlockedNotifier;
    BackgroundTasks m_background;
};

} // namespace veln
