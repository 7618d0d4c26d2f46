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
    if (failConnect)
        throw VpnFacilityError(*failConnect, refuseAsNotPermitted ? VpnFacilityError::Kind::permissionDenied
                                                                  : VpnFacilityError::Kind::other);
    if (followThrough) {
        report(FacilityState::connecting);
        QTimer::singleShot(std::chrono::milliseconds(600), this, [this] {
            if (current == FacilityState::connecting)
                report(FacilityState::connected);
        });
    }
    co_return;
}

QCoro::Task<void> FakeVpnFacility::disconnect()
{
    ++disconnectCalls;
    if (reportDuringDisconnect.isEmpty()) {
        if (current == FacilityState::connecting || current == FacilityState::connected) {
            report(FacilityState::disconnecting);
            auto answered = QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await std::move(answered);
            if (followThrough)
                report(FacilityState::disconnected);
        }
    } else {
        for (FacilityState state : reportDuringDisconnect)
            report(state);
    }
    if (failDisconnect)
        throw VpnFacilityError(*failDisconnect, refuseAsNotPermitted ? VpnFacilityError::Kind::permissionDenied
                                                                     : VpnFacilityError::Kind::other);
}

QCoro::Task<FacilityState> FakeVpnFacility::currentState()
{
    if (failCurrentState)
        throw VpnFacilityError(*failCurrentState);
    co_return current;
}

void FakeVpnFacility::report(FacilityState state)
{
    current = state;
    Q_EMIT stateChanged(state);
}

} // namespace veln::test
