#include "services/vpn_service.h"

#include "services/analytics/analytics_service.h"
#include "services/analytics/event.h"
#include "services/preferences_service.h"
#include "platform/vpn_facility_error.h"
#include "utils/errors.h"

#include <QTimer>

namespace veln {

VpnService::VpnService(PreferencesService &preferences, AnalyticsService &analytics, VpnFacility &facility)
    : Logger(QStringLiteral("VpnService"))
    , m_preferences(preferences)
    , m_analytics(analytics)
    , m_facility(facility)
{
}

QCoro::Task<void> VpnService::init()
{
    log(QStringLiteral("Starting initialization..."));
    m_server = m_preferences.getServer();
    co_await m_facility.initialise();
    QObject::connect(&m_facility, &VpnFacility::stateChanged, &m_following,
                     [this](FacilityState state) { handleFacilityState(state); });
    handleFacilityState(co_await m_facility.currentState());
}

void VpnService::handleFacilityState(FacilityState state)
{
    m_lastFacilityState = state;
    switch (state) {
    case FacilityState::disconnected:
        setStatus(VPNStatus::disconnected);
        log(QStringLiteral("disconnected 🔴"));
        break;
    case FacilityState::connecting:
        setStatus(VPNStatus::connecting);
        log(QStringLiteral("connecting 🟡"));
        break;
    case FacilityState::connected:
        setStatus(VPNStatus::connected);
        log(QStringLiteral("connected 🟢"));
        break;
    case FacilityState::disconnecting:
        setStatus(VPNStatus::disconnecting);
        log(QStringLiteral("disconnecting 🟠"));
        break;
    case FacilityState::error:
        setStatus(VPNStatus::disconnected);
        log(QStringLiteral("error ❌"));
        break;
    }
}

void VpnService::setStatus(VPNStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_broadcast.add(status);
    if (status == VPNStatus::disconnected) {
        m_disconnectedSeen = true;
        // Resumed on the next loop turn, so the report that brought this status finishes
        // (and logs its line) before the waiting change of server moves on.
        if (auto waiter = std::exchange(m_disconnectWaiter, nullptr))
            QTimer::singleShot(0, &m_following, [waiter] { waiter.resume(); });
    }
}

QCoro::Task<void> VpnService::connect()
{
    if (!m_server) {
        log(QStringLiteral("no server"));
        co_return;
    }
    const ServerModel server = *m_server; // the choice may change while this awaits
    log(QStringLiteral("connect..."));
    // Named values, not temporaries, in co_await expressions: GCC 12 destroys a temporary of
    // such an expression twice when the awaited task throws.
    try {
        IkeEapConfig config;
        config.serverAddress = server.serverAddress;
        config.username = server.username;
        config.password = server.password;
        co_await m_facility.connect(config);
        const ConnectToVpnEvent event(server);
        co_await m_analytics.logEvent(event);
    } catch (const std::exception &error) {
        log(QStringLiteral("connect error - ") + errorText(error));
        reportRefusal(error);
    }
}

QCoro::Task<void> VpnService::disconnect(bool userRequested)
{
    log(QStringLiteral("disconnect..."));
    try {
        co_await m_facility.disconnect();
        if (!m_server)
            throw VelnError(QStringLiteral("no server"));
        const DisconnectFromVpnEvent event(*m_server, userRequested);
        co_await m_analytics.logEvent(event);
    } catch (const std::exception &error) {
        log(QStringLiteral("disconnect error - ") + errorText(error));
        reportRefusal(error);
    }
}

QCoro::Task<void> VpnService::changeServer(ServerModel server, std::function<void()> onReconnect)
{
    printLine(QStringLiteral("VpnService: changeServer ") + server.serverAddress + QStringLiteral(" (") + server.name
              + QStringLiteral(")"));
    if (m_lastFacilityState != FacilityState::connecting && m_lastFacilityState != FacilityState::connected) {
        setServer(server);
        co_return;
    }
    // Counts a disconnected status raised from the disconnect request on, even while the
    // request itself is still running.
    m_disconnectedSeen = false;
    co_await disconnect(true);
    if (m_status != VPNStatus::disconnected)
        co_await DisconnectedWait{this};
    setServer(server);
    if (onReconnect)
        onReconnect();
    co_await connect();
}

void VpnService::reportRefusal(const std::exception &error)
{
    const auto *facilityError = dynamic_cast<const VpnFacilityError *>(&error);
    if (facilityError && facilityError->kind() == VpnFacilityError::Kind::permissionDenied && m_notPermitted)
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
