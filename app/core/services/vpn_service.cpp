#include "services/vpn_service.h"

#include "services/analytics/analytics_service.h"
#include "services/analytics/event.h"
#include "services/preferences_service.h"
#include "platform/vpn_facility_error.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QCoroSignal>
#include <QPointer>

#include <exception>
#include <optional>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcVpnService, "VpnService")

} // namespace

VpnService::VpnService(PreferencesService &preferences, AnalyticsService &analytics, VpnFacility &facility)
    : m_preferences(preferences)
    , m_analytics(analytics)
    , m_facility(facility)
    , m_killSwitch(preferences, facility)
{
}

QCoro::Task<void> VpnService::init()
{
    qCInfo(lcVpnService, "Starting initialization...");
    try {
        m_server = m_preferences.getServer();
    } catch (const std::exception &error) {
        // Without its record or its secret the saved server cannot be connected to; the user
        // picks one again. The tunnel itself is still followed below.
        m_server.reset();
        qCWarning(lcVpnService).noquote() << QStringLiteral("Saved server unusable, none chosen: ") + errorText(error);
    }
    const QPointer<QObject> alive(&m_following);
    auto initialised = m_facility.initialise();
    co_await std::move(initialised);
    if (!alive)
        co_return;
    QObject::connect(&m_facility, &VpnFacility::stateChanged, &m_following,
                     [this](FacilityState state) { handleFacilityState(state); });
    auto current = m_facility.currentState();
    const FacilityState state = co_await std::move(current);
    if (!alive)
        co_return;
    handleFacilityState(state);
    // A block left by a run that crashed or was killed: kept, and the tunnel brought back, when
    // the user still wants it; lifted otherwise.
    auto recovering = m_killSwitch.recover();
    const bool wanted = co_await std::move(recovering);
    if (!alive || !wanted || !m_server)
        co_return;
    if (m_lastFacilityState == FacilityState::Disconnected || m_lastFacilityState == FacilityState::Error) {
        qCInfo(lcVpnService, "tunnel still wanted, connecting again");
        auto connecting = connect();
        co_await std::move(connecting);
    }
}

void VpnService::handleFacilityState(FacilityState state)
{
    m_lastFacilityState = state;
    switch (state) {
    case FacilityState::Disconnected:
        qCInfo(lcVpnService, "disconnected 🔴");
        break;
    case FacilityState::Connecting:
        qCInfo(lcVpnService, "connecting 🟡");
        break;
    case FacilityState::Connected:
        qCInfo(lcVpnService, "connected 🟢");
        break;
    case FacilityState::Disconnecting:
        qCInfo(lcVpnService, "disconnecting 🟠");
        break;
    case FacilityState::Error:
        qCWarning(lcVpnService, "error ❌");
        break;
    }
    if (m_reconnect.report)
        m_reconnect.report(state);
    setStatus(statusOf(state));
}

VpnStatus VpnService::statusOf(FacilityState state) const
{
    // While the client brings a dropped tunnel back, the window and the tray read connecting.
    if (m_reconnect.holds && m_reconnect.holds(state))
        return VpnStatus::Connecting;
    if (state == FacilityState::Connected && m_blockUnconfirmed)
        return VpnStatus::Connecting;
    switch (state) {
    case FacilityState::Disconnected:
        return VpnStatus::Disconnected;
    case FacilityState::Connecting:
        return VpnStatus::Connecting;
    case FacilityState::Connected:
        return VpnStatus::Connected;
    case FacilityState::Disconnecting:
        return VpnStatus::Disconnecting;
    case FacilityState::Error:
        return VpnStatus::Disconnected;
    }
    return VpnStatus::Disconnected;
}

void VpnService::reapplyFacilityState()
{
    setStatus(statusOf(m_lastFacilityState));
}

void VpnService::tellIntent(bool wanted)
{
    if (m_reconnect.intent)
        m_reconnect.intent(wanted);
}

void VpnService::setStatus(VpnStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_broadcast.add(status);
}

QCoro::Task<void> VpnService::connect()
{
    if (!m_server) {
        qCInfo(lcVpnService, "no server");
        co_return;
    }
    const ServerModel server = *m_server; // the choice may change while this awaits
    qCInfo(lcVpnService, "connect...");
    tellIntent(true);
    IkeEapConfig config;
    config.serverAddress = server.serverAddress;
    config.username = server.username;
    config.password = server.password;
    // The service may be gone when the facility answers (signed out, app quitting).
    const QPointer<QObject> alive(&m_following);

    // With no block of ours in force, the block and the tunnel are asked for together: the block
    // lets IKE and ESP to this server through, so the tunnel's exchange is never held up by it,
    // it is in force as soon as it would be alone, and the connect is not longer by its cost.
    // Until the block is confirmed the tunnel counts as connecting. A block in force already
    // (a change of server, a start after a crash) still exempts the old server: the tunnel then
    // waits for the exemption to move, or its first IKE packets would be dropped.
    const bool together = m_killSwitch.isEnabled() && !m_killSwitch.blocking();
    auto blocking = m_killSwitch.engage(server.serverAddress);
    std::optional<QCoro::Task<void>> connecting;
    if (together && !blocking.isReady()) { // a block refused outright needs no tunnel
        m_blockUnconfirmed = true;
        connecting.emplace(m_facility.connect(config));
    }
    std::exception_ptr blockError;
    try {
        co_await blocking;
    } catch (...) {
        blockError = std::current_exception();
    }
    std::exception_ptr tunnelError;
    if (connecting) {
        try {
            co_await *connecting;
        } catch (...) {
            tunnelError = std::current_exception();
        }
    }
    if (!alive)
        co_return;
    if (blockError) {
        tellIntent(false);
        if (connecting && !tunnelError) {
            // Nothing unprotected stays: the tunnel asked for beside the block goes again.
            try {
                auto stopping = m_facility.disconnect();
                co_await std::move(stopping);
            } catch (const std::exception &error) {
                if (alive)
                    qCWarning(lcVpnService).noquote()
                        << QStringLiteral("stopping the tunnel without its block failed - ") + errorText(error);
            }
            if (!alive)
                co_return;
        }
        m_blockUnconfirmed = false;
        reapplyFacilityState();
        try {
            std::rethrow_exception(blockError);
        } catch (const std::exception &error) {
            const auto *facilityError = dynamic_cast<const VpnFacilityError *>(&error);
            if (facilityError && facilityError->kind() == VpnFacilityError::Kind::PermissionDenied) {
                // The system refuses this user network control altogether: the connect would be
                // refused the same way, and the user is told so rather than about the block.
                qCWarning(lcVpnService).noquote() << QStringLiteral("connect error - ") + errorText(error);
                reportRefusal(error);
            } else {
                qCWarning(lcVpnService).noquote()
                    << QStringLiteral("connect stopped, traffic could not be blocked - ") + errorText(error);
                if (m_blockFailed)
                    m_blockFailed(errorText(error));
            }
        }
        co_return;
    }
    if (m_blockUnconfirmed) {
        m_blockUnconfirmed = false;
        reapplyFacilityState(); // a tunnel up before its block was confirmed reads connected now
    }
    try {
        if (tunnelError)
            std::rethrow_exception(tunnelError);
        if (!connecting) {
            auto asking = m_facility.connect(config);
            co_await std::move(asking);
            if (!alive)
                co_return;
        }
        const ConnectToVpnEvent event(server);
        auto logged = m_analytics.logEvent(event);
        co_await std::move(logged);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCWarning(lcVpnService).noquote() << QStringLiteral("connect error - ") + errorText(error);
        reportRefusal(error);
    }
}

QCoro::Task<void> VpnService::disconnect(bool userRequested)
{
    qCInfo(lcVpnService, "disconnect...");
    tellIntent(false);
    reapplyFacilityState(); // a reconnect that was waiting ends: the status is the facility's again
    // The service may be gone when the facility answers (signed out, app quitting).
    const QPointer<QObject> alive(&m_following);
    try {
        auto stopping = m_facility.disconnect();
        co_await std::move(stopping);
        if (!alive)
            co_return;
        // The user's own Disconnect ends the protection; a change of server keeps it (the next
        // connect moves the exemption), and so does a disconnect the app decides on its own.
        if (userRequested && !m_serverChange) {
            auto released = m_killSwitch.release();
            co_await std::move(released);
            if (!alive)
                co_return;
        }
        if (!m_server)
            throw VelnError(QStringLiteral("no server"));
        const DisconnectFromVpnEvent event(*m_server, userRequested);
        auto logged = m_analytics.logEvent(event);
        co_await std::move(logged);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCWarning(lcVpnService).noquote() << QStringLiteral("disconnect error - ") + errorText(error);
        reportRefusal(error);
    }
}

QCoro::Task<bool> VpnService::changeServer(ServerModel server, std::function<void()> onReconnect)
{
    qCInfo(lcVpnService).noquote() << QStringLiteral("changeServer ") + server.serverAddress + QStringLiteral(" (")
                                          + server.name + QStringLiteral(")");
    if (m_serverChange) {
        // The change under way reconnects to this server once the tunnel is down. Its caller
        // still waits, so its callback is the one to keep: this caller returns now.
        m_serverChange->server = std::move(server);
        co_return false;
    }
    if (m_lastFacilityState != FacilityState::Connecting && m_lastFacilityState != FacilityState::Connected) {
        setServer(server);
        co_return false;
    }
    m_serverChange = ServerChange{std::move(server), std::move(onReconnect)};
    const QPointer<QObject> alive(&m_following);
    auto stopping = disconnect(true);
    co_await std::move(stopping);
    if (!alive)
        co_return false;
    while (m_status != VpnStatus::Disconnected && !m_broadcast.isClosed()) {
        auto statusReport = qCoro(&m_broadcast, &VpnStatusBroadcast::changed);
        co_await std::move(statusReport);
        if (!alive)
            co_return false;
    }
    ServerChange change = *std::exchange(m_serverChange, std::nullopt);
    setServer(change.server);
    if (change.onReconnect)
        change.onReconnect();
    auto connecting = connect();
    co_await std::move(connecting);
    co_return true;
}

QCoro::Task<void> VpnService::endProtection()
{
    if (!m_killSwitch.blocking() && !m_killSwitch.tunnelWanted())
        co_return;
    auto released = m_killSwitch.release();
    co_await std::move(released);
}

QCoro::Task<void> VpnService::setBlockOutsideTunnel(bool on)
{
    const bool live = m_lastFacilityState != FacilityState::Disconnected || m_killSwitch.tunnelWanted();
    auto applied = m_killSwitch.setEnabled(on, live && m_server ? m_server->serverAddress : QString());
    co_await std::move(applied);
}

QCoro::Task<void> VpnService::reconnect()
{
    if (!m_server)
        throw VelnError(QStringLiteral("no server"));
    qCInfo(lcVpnService, "reconnect...");
    IkeEapConfig config;
    config.serverAddress = m_server->serverAddress;
    config.username = m_server->username;
    config.password = m_server->password;
    auto connecting = m_facility.connect(config);
    co_await std::move(connecting);
}

void VpnService::reportRefusal(const std::exception &error)
{
    const auto *facilityError = dynamic_cast<const VpnFacilityError *>(&error);
    if (facilityError && facilityError->kind() == VpnFacilityError::Kind::PermissionDenied && m_notPermitted)
        m_notPermitted();
}

void VpnService::setServer(const std::optional<ServerModel> &server)
{
    m_server = server;
    m_preferences.setServer(server);
}

void VpnService::dispose()
{
    m_broadcast.close();
}

} // namespace veln
