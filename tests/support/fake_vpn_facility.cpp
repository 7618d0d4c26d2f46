#include "support/fake_vpn_facility.h"

#include "platform/vpn_facility_error.h"

#include <QCoroTimer>
#include <QTimer>

namespace veln::test {

QCoro::Task<void> FakeVpnFacility::initialise()
{
    ++initialiseCalls;
    if (failInitialise)
        throw VpnFacilityError(*failInitialise);
    co_return;
}

QCoro::Task<void> FakeVpnFacility::connect(IkeEapConfig config)
{
    connectCalls.append(config);
    calls << QStringLiteral("connect ") + config.serverAddress;
    if (failConnect)
        throw VpnFacilityError(*failConnect, refuseAsNotPermitted ? VpnFacilityError::Kind::PermissionDenied
                                                                  : VpnFacilityError::Kind::Other);
    if (followThrough) {
        report(FacilityState::Connecting);
        QTimer::singleShot(std::chrono::milliseconds(600), this, [this] {
            if (current == FacilityState::Connecting)
                report(FacilityState::Connected);
        });
    }
    co_return;
}

QCoro::Task<void> FakeVpnFacility::disconnect()
{
    ++disconnectCalls;
    calls << QStringLiteral("disconnect");
    auto stopping = takeDown();
    co_await std::move(stopping);
}

QCoro::Task<void> FakeVpnFacility::dropDeadTunnel()
{
    ++dropDeadCalls;
    calls << QStringLiteral("drop dead");
    auto stopping = takeDown();
    co_await std::move(stopping);
}

QCoro::Task<void> FakeVpnFacility::takeDown()
{
    if (reportDuringDisconnect.isEmpty()) {
        if (current == FacilityState::Connecting || current == FacilityState::Connected) {
            report(FacilityState::Disconnecting);
            auto answered = QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await std::move(answered);
            if (followThrough)
                report(FacilityState::Disconnected);
        }
    } else {
        for (FacilityState state : reportDuringDisconnect)
            report(state);
    }
    if (failDisconnect)
        throw VpnFacilityError(*failDisconnect, refuseAsNotPermitted ? VpnFacilityError::Kind::PermissionDenied
                                                                     : VpnFacilityError::Kind::Other);
}

QCoro::Task<FacilityState> FakeVpnFacility::currentState()
{
    if (failCurrentState)
        throw VpnFacilityError(*failCurrentState);
    co_return current;
}

QCoro::Task<void> FakeVpnFacility::blockOutsideTunnel(QString serverAddress)
{
    calls << QStringLiteral("block ") + serverAddress;
    if (failBlock)
        throw VpnFacilityError(*failBlock);
    block = serverAddress;
    co_return;
}

QCoro::Task<void> FakeVpnFacility::liftBlock()
{
    calls << QStringLiteral("lift");
    block.reset();
    co_return;
}

QCoro::Task<bool> FakeVpnFacility::blockInForce()
{
    co_return block.has_value();
}

void FakeVpnFacility::report(FacilityState state)
{
    current = state;
    Q_EMIT stateChanged(state);
}

} // namespace veln::test
