#include "services/vpn_service.h"

#include "services/analytics/analytics_service.h"
#include "services/analytics/event.h"
#include "services/preferences_service.h"
#include "utils/errors.h"

#include <QCoroSignal>
#include <QCoroTimer>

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
    if (status == VPNStatus::disconnected)
        m_disconnectedSeen = true;
    m_broadcast.add(status);
}

QCoro::Task<void> VpnService::connect()
{
    if (!m_server) {
        log(QStringLiteral("no server"));
        co_return;
    }
    const ServerModel server = *m_server; // the choice may change while this awaits
    log(QStringLiteral("connect..."));
    try {
        co_await m_facility.connect(IkeEapConfig{server.serverAddress, server.username, server.password});
        co_await m_analytics.logEvent(ConnectToVpnEvent(server));
    } catch (const std::exception &error) {
        log(QStringLiteral("connect error - ") + errorText(error));
    }
}

QCoro::Task<void> VpnService::disconnect(bool userRequested)
{
    log(QStringLiteral("disconnect..."));
    try {
        co_await m_facility.disconnect();
        if (!m_server)
            throw VelnError(QStringLiteral("no server"));
        co_await m_analytics.logEvent(DisconnectFromVpnEvent(*m_server, userRequested));
    } catch (const std::exception &error) {
        log(QStringLiteral("disconnect error - ") + errorText(error));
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
    if (!m_disconnectedSeen && m_status != VPNStatus::disconnected) {
        while (!m_disconnectedSeen)
            co_await qCoro(&m_broadcast, &VpnStatusBroadcast::statusSet);
        // Resumed inside the facility's report; let that report finish before reconnecting.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    setServer(server);
    if (onReconnect)
        onReconnect();
    co_await connect();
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
