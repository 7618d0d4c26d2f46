#pragma once

#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"

#include <memory>

namespace veln::test {

// VpnService as the app builds it, on fakes: the preferences in memory (file and keychain,
// already open), analytics events recorded by a fake backend, and the fake VPN facility. The
// service itself is made by makeService(), once a test has arranged what it reads (a saved
// server, the facility's state); its init() is the test's to run.
struct VpnServiceRig
{
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    FakeVpnFacility facility;
    PreferencesService preferences{store, secureStore};
    BackendAnalyticsService analytics{backend};
    std::unique_ptr<VpnService> service;

    VpnServiceRig();
    VpnServiceRig(const VpnServiceRig &) = delete;
    VpnServiceRig &operator=(const VpnServiceRig &) = delete;

    VpnService &makeService();
};

} // namespace veln::test
