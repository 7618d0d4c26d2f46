#include "plugins/unavailable_vpn_facility.h"

#include "platform/vpn_facility_error.h"

namespace veln {

UnavailableVpnFacility::UnavailableVpnFacility(QString why, QObject *parent)
    : VpnFacility(parent)
    , m_why(std::move(why))
{
}

QCoro::Task<void> UnavailableVpnFacility::initialise()
{
    throw VpnFacilityError(m_why);
    co_return;
}

QCoro::Task<void> UnavailableVpnFacility::connect(IkeEapConfig)
{
    throw VpnFacilityError(m_why, VpnFacilityError::Kind::Unavailable);
    co_return;
}

QCoro::Task<void> UnavailableVpnFacility::disconnect()
{
    co_return; // nothing is up
}

QCoro::Task<FacilityState> UnavailableVpnFacility::currentState()
{
    co_return FacilityState::Disconnected;
}

} // namespace veln
