#include "providers/vpn_provider.h"

#include "providers/provider_tree.h"
#include "providers/user_provider.h"
#include "i18n/translator.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "services/snack_bar_service.h"
#include "services/vpn_service.h"
#include "utils/clock.h"
#include "utils/duration_format.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/timer.h"

#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcVpnProvider, "VpnProvider")

constexpr std::chrono::seconds kTick(1);
constexpr std::chrono::seconds kConnectingTimeout(10);
} // namespace

// Watches the statuses for attempts that fall back from connecting while enabled (between
// connect() and the next disconnect()) and for any stay of 10 seconds in connecting.
class VpnProvider::ConnectionErrorDetector
{
public:
    ConnectionErrorDetector(Clock &clock, std::function<void()> onConnectionFailed,
                            std::function<void()> onConnectingTimeout)
        : onConnectionFailed(std::move(onConnectionFailed))
        , onConnectingTimeout(std::move(onConnectingTimeout))
        , m_clock(clock)
    {
    }

    void enable() { m_enabled = true; }
    void disable() { m_enabled = false; }
    bool isTimerActive() const { return m_timer && m_timer->isActive(); }

    void onStateUpdated(VpnStatus status)
    {
        if (status == VpnStatus::Connecting) {
            // A new timer replaces any running one; it fires at most once.
            m_timer = m_clock.createTimer();
            m_timer->setSingleShot(true);
            QObject::connect(m_timer.get(), &Timer::timeout, m_timer.get(), [this] {
                m_timer->stop();
                onConnectingTimeout();
            });
            m_timer->start(kConnectingTimeout);
        } else if (m_timer) {
            m_timer->stop();
        }
        if (m_lastStatus == VpnStatus::Connecting
            && (status == VpnStatus::Disconnected || status == VpnStatus::Disconnecting) && m_enabled)
            onConnectionFailed();
        m_lastStatus = status;
    }

    // A status of an attempt the client makes on its own: no notice, no time-out of the user's.
    void followQuietly(VpnStatus status)
    {
        if (m_timer)
            m_timer->stop();
        m_lastStatus = status;
    }

    void dispose() { m_timer.reset(); }

private:
    std::function<void()> onConnectionFailed;
    std::function<void()> onConnectingTimeout;
    bool m_enabled = false;
    std::optional<VpnStatus> m_lastStatus;
    std::unique_ptr<Timer> m_timer;
    Clock &m_clock;
};

VpnProvider::VpnProvider(UserProvider &userProvider, SnackBarService &snackBar, PreferencesService &preferences,
                         std::unique_ptr<NetworkService> network, VpnService &vpnService, Clock &clock,
                         const Translator &translator, QObject *parent)
    : VpnProvider(UserState{&userProvider, [&userProvider] { return userProvider.isAuthorized(); }}, snackBar,
                  preferences, std::move(network), vpnService, clock, translator, parent)
{
}

VpnProvider::VpnProvider(UserState userState, SnackBarService &snackBar, PreferencesService &preferences,
                         std::unique_ptr<NetworkService> network, VpnService &vpnService, Clock &clock,
                         const Translator &translator, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_network(std::move(network))
    , m_snackBar(snackBar)
    , m_user(std::move(userState))
    , m_vpnService(vpnService)
    , m_clock(clock)
    , m_translator(translator)
{
    m_errorDetector = std::make_unique<ConnectionErrorDetector>(
        m_clock,
        [this] {
            showError(QStringLiteral("try_again_later"));
            Q_EMIT connectionAttemptFailed();
        },
        [this] {
            // Not awaited: the notice and the disconnect are the whole reaction.
            m_background.start(onConnectingTimeout());
            Q_EMIT connectionAttemptFailed();
        });
    // A refusal by the system (polkit) never shows as a status: the tunnel never started.
    m_vpnService.setNotPermittedListener([this] {
        showError(QStringLiteral("vpn_not_permitted"));
        Q_EMIT connectionAttemptFailed();
    });
    m_vpnService.setBlockFailedListener([this](const QString &) {
        showError(QStringLiteral("kill_switch_failed"));
        Q_EMIT connectionAttemptFailed();
    });
    KillSwitch &killSwitch = m_vpnService.killSwitch();
    QObject::connect(&killSwitch, &KillSwitch::blockingChanged, this, [this] { notifyListeners(); });
    QObject::connect(&killSwitch, &KillSwitch::enabledChanged, this, [this] { Q_EMIT blockOutsideTunnelChanged(); });
}

VpnProvider::~VpnProvider()
{
    dispose();
}

VpnProvider *VpnProvider::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<VpnProvider>(qmlEngine);
}

void VpnProvider::setServerLookup(std::function<std::optional<ServerModel>(qint64)> lookup)
{
    m_serverLookup = std::move(lookup);
}

void VpnProvider::notifyListeners()
{
    m_statusNotifier.update(status(), [this] { Q_EMIT statusChanged(); });
    m_serverNotifier.update(serverSummary(), [this] { Q_EMIT serverChanged(); });
    m_connectionTimeNotifier.update(m_sessionSeconds, [this] { Q_EMIT connectionTimeChanged(); });
    m_sessionRunningNotifier.update(m_isSessionRunning, [this] { Q_EMIT isSessionRunningChanged(); });
    m_trafficBlockedNotifier.update(trafficBlocked(), [this] { Q_EMIT trafficBlockedChanged(); });
    Q_EMIT changed();
}

const std::optional<ServerModel> &VpnProvider::server() const
{
    return m_vpnService.server();
}

VpnStatus VpnProvider::status() const
{
    return m_vpnService.status();
}

bool VpnProvider::blockOutsideTunnel() const
{
    return m_vpnService.killSwitch().isEnabled();
}

bool VpnProvider::trafficBlocked() const
{
    // Connecting counts: the tunnel is not there yet, and Disconnect is the way out.
    const VpnStatus now = status();
    return m_vpnService.killSwitch().blocking() && (now == VpnStatus::Disconnected || now == VpnStatus::Connecting);
}

QCoro::Task<void> VpnProvider::setBlockOutsideTunnel(bool on)
{
    auto applied = m_vpnService.setBlockOutsideTunnel(on);
    co_await std::move(applied);
}

QString VpnProvider::connectionTimeText() const
{
    return DurationFormat::formatTime(std::chrono::seconds(m_sessionSeconds));
}

ServerSummary VpnProvider::serverSummary() const
{
    const auto &chosen = server();
    return chosen ? ServerSummary::of(*chosen) : ServerSummary{};
}

void VpnProvider::showError(const QString &key)
{
    m_snackBar.show(m_translator.translate(key), SnackBarType::Error);
}

bool VpnProvider::isConnectingTimerActive() const
{
    return m_errorDetector && m_errorDetector->isTimerActive();
}

QCoro::Task<void> VpnProvider::init()
{
    QPointer<VpnProvider> self(this);
    if (m_user.holder) {
        // Every notification of the user state re-checks; each check runs on its own.
        m_userListener = QObject::connect(m_user.holder, SIGNAL(changed()), this, SLOT(startValidation()));
    }
    try {
        auto tunnelReady = m_vpnService.init();
        co_await std::move(tunnelReady);
        if (!self)
            co_return;
        auto validated = validateConnection();
        co_await std::move(validated);
    } catch (const std::exception &error) {
        // No portable stack trace; the line break keeps the line's shape.
        if (self)
            qCWarning(lcVpnProvider).noquote()
                << QStringLiteral("VPNProvider init error: ") + errorText(error) + QLatin1Char('\n');
    }
    if (!self || m_disposed)
        co_return;
    m_statusListener = QObject::connect(m_vpnService.onChange(), &VpnStatusBroadcast::changed, this,
                                        &VpnProvider::onVpnStatus, Qt::QueuedConnection);
    if (m_vpnService.status() == VpnStatus::Connected)
        bootstrapSessionFromStored();
    else
        resetVpnTimePrefs();
    notifyListeners();
    // "Connect when Veln VPN starts": to the last server, as the user's own Connect.
    if (m_preferences.getConnectOnStart() && m_vpnService.status() == VpnStatus::Disconnected && isAuthorized()
        && server()) {
        qCInfo(lcVpnProvider, "Connecting on start-up, as the settings ask");
        auto connecting = connect();
        co_await std::move(connecting);
    }
    m_initialised = true;
}

std::optional<QDateTime> VpnProvider::connectedSince() const
{
    const std::optional<qint64> start = m_isSessionRunning ? m_preferences.getVpnStartTime() : std::nullopt;
    if (!start)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*start, Qt::UTC);
}

void VpnProvider::startValidation()
{
    // Not awaited: validateConnection logs its own failures.
    m_background.start(validateConnection());
}

QCoro::Task<void> VpnProvider::validateConnection()
{
    QPointer<VpnProvider> self(this);
    const bool signedIn = isAuthorized();
    if (signedIn && server()) {
        qCDebug(lcVpnProvider, "User can use current VPN server, connection approved...");
        co_return;
    }
    if (!signedIn) {
        const VpnStatus current = status();
        if (current == VpnStatus::Connected || current == VpnStatus::Connecting) {
            qCWarning(lcVpnProvider, "User cannot use VPN, aborting connection...");
            auto stopped = disconnect();
            co_await std::move(stopped);
            if (!self)
                co_return;
        }
        // Signed out or the account deleted: nobody wants the tunnel any more.
        auto released = m_vpnService.endProtection();
        co_await std::move(released);
        co_return;
    }
    qCInfo(lcVpnProvider, "No VPN server chosen, picking the first server of the catalogue...");
    try {
        auto fetched = m_network->fetchServers();
        const QList<ServerModel> servers = co_await std::move(fetched);
        if (!self)
            co_return;
        setServer(servers.isEmpty() ? std::nullopt : std::optional<ServerModel>(servers.first()));
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcVpnProvider).noquote() << QStringLiteral("Failed to pick a VPN server: ") + errorText(error);
    }
}

QCoro::Task<void> VpnProvider::connect()
{
    QPointer<VpnProvider> self(this);
    if (!isAuthorized()) {
        qCWarning(lcVpnProvider, "User is not allowed to use VPN.");
        co_return;
    }
    if (!server()) {
        showError(QStringLiteral("choose_server"));
        co_return;
    }
    // Not awaited: a failed report is logged and never delays the connection.
    m_background.start(reportConnectionIntent());
    auto connecting = m_vpnService.connect();
    co_await std::move(connecting);
    if (self)
        m_errorDetector->enable();
}

QCoro::Task<void> VpnProvider::disconnect(bool userRequested)
{
    QPointer<VpnProvider> self(this);
    // Before the request: the facility reports disconnecting while it handles it, and a fall
    // back from connecting that was asked for is no failure to report.
    m_errorDetector->disable();
    auto stopping = m_vpnService.disconnect(userRequested);
    co_await std::move(stopping);
    if (!self)
        co_return;
    stopSessionTimer();
}

QCoro::Task<void> VpnProvider::changeServer(ServerModel server)
{
    QPointer<VpnProvider> self(this);
    // The change takes the tunnel down on purpose: that fall back is not a failed attempt. The
    // reconnection that follows is watched again, as any connect() is.
    m_errorDetector->disable();
    // The callback outlives this call when a later change takes over the reconnect: it holds
    // nothing of this frame.
    auto changing = m_vpnService.changeServer(std::move(server), [self] {
        // Not awaited, as in connect().
        if (self)
            self->m_background.start(self->reportConnectionIntent());
    });
    const bool reconnected = co_await std::move(changing);
    if (!self)
        co_return;
    if (reconnected)
        m_errorDetector->enable();
    notifyListeners();
}

void VpnProvider::setServer(const std::optional<ServerModel> &server)
{
    m_vpnService.setServer(server);
    notifyListeners();
}

QCoro::Task<void> VpnProvider::reportConnectionIntent()
{
    QPointer<VpnProvider> self(this);
    if (!server()) {
        qCDebug(lcVpnProvider, "No server selected, skipping connection intent report");
        co_return;
    }
    try {
        auto reported = m_network->reportConnectionIntent(m_clock.now(), server()->id);
        co_await std::move(reported);
    } catch (const std::exception &) {
        if (self)
            qCWarning(lcVpnProvider, "Error reporting connection intent");
    }
}

QCoro::Task<void> VpnProvider::onConnectingTimeout()
{
    showError(QStringLiteral("try_again_later"));
    auto stopped = disconnect();
    co_await std::move(stopped);
}

void VpnProvider::onVpnStatus(VpnStatus status)
{
    // After an unexpected drop the attempts are the automatic reconnect's, which says itself
    // when it gives up; the connected time runs on from the user's Connect meanwhile.
    if (m_vpnService.reconnectInCharge())
        m_errorDetector->followQuietly(status);
    else
        m_errorDetector->onStateUpdated(status);
    switch (status) {
    case VpnStatus::Connected:
        startSessionTimer();
        notifyListeners();
        break;
    case VpnStatus::Disconnected:
        stopSessionTimer();
        break;
    case VpnStatus::Connecting:
    case VpnStatus::Disconnecting:
        notifyListeners();
        break;
    }
}

void VpnProvider::startSessionTimer()
{
    if (m_isSessionRunning)
        return;
    m_isSessionRunning = true;
    if (!m_preferences.getVpnStartTime())
        m_preferences.setVpnStartTime(m_clock.now());
    tickSession();
    m_sessionTimer = m_clock.createTimer();
    QObject::connect(m_sessionTimer.get(), &Timer::timeout, this, [this] {
        tickSession();
        notifyListeners();
    });
    m_sessionTimer->start(kTick);
}

void VpnProvider::tickSession()
{
    syncSecondsPassed();
}

void VpnProvider::syncSecondsPassed()
{
    const std::optional<qint64> start = m_preferences.getVpnStartTime();
    if (!start)
        return;
    const qint64 elapsedMs = m_clock.now().toMSecsSinceEpoch() - *start;
    // Whole seconds; a clock set back reads as 0.
    m_sessionSeconds = elapsedMs > 0 ? elapsedMs / 1000 : 0;
}

void VpnProvider::bootstrapSessionFromStored()
{
    syncSecondsPassed();
    startSessionTimer();
}

void VpnProvider::stopSessionTimer()
{
    m_sessionTimer.reset();
    m_isSessionRunning = false;
    m_sessionSeconds = 0;
    resetVpnTimePrefs();
    notifyListeners();
}

void VpnProvider::resetVpnTimePrefs()
{
    m_preferences.resetVpnStartTime();
}

void VpnProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    QObject::disconnect(m_statusListener);
    QObject::disconnect(m_userListener);
    m_sessionTimer.reset();
    m_vpnService.setNotPermittedListener({});
    m_vpnService.setBlockFailedListener({});
    QObject::disconnect(&m_vpnService.killSwitch(), nullptr, this, nullptr);
    m_vpnService.dispose();
    m_errorDetector->dispose();
}

QCoro::QmlTask VpnProvider::startConnect()
{
    return connect();
}

QCoro::QmlTask VpnProvider::startSetBlockOutsideTunnel(bool on)
{
    return setBlockOutsideTunnel(on);
}

QCoro::QmlTask VpnProvider::startDisconnect(bool userRequested)
{
    return disconnect(userRequested);
}

QCoro::QmlTask VpnProvider::startChangeServer(qint64 serverId)
{
    std::optional<ServerModel> chosen = m_serverLookup ? m_serverLookup(serverId) : std::nullopt;
    if (!chosen) {
        qCWarning(lcVpnProvider).noquote()
            << QStringLiteral("No server with id ") + QString::number(serverId) + QStringLiteral(" in the catalogue");
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return changeServer(*std::move(chosen));
}

} // namespace veln
