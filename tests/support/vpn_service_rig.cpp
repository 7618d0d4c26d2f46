#include "support/vpn_service_rig.h"

#include "support/await.h"

namespace veln::test {

VpnServiceRig::VpnServiceRig()
{
    await(preferences.init());
}

VpnService &VpnServiceRig::makeService()
{
    service = std::make_unique<VpnService>(preferences, analytics, facility);
    return *service;
}

} // namespace veln::test
