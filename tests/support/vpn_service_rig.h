#pragma once

#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"

#include <memory>

namespace veln::test {

// VpnService as the app builds it, on fakes: the preferences in memory (file and keychain,
// already open), analytics events recorded by a fake backend, and the scripted VPN facility (a
// test's own kind of it where the test needs more of it). The service itself is made by
// makeService(), once a test has arranged what it reads (a saved server, the facility's state);
// its init() is the test's to run.
template<class Facility = FakeVpnFacility>
struct BasicVpnServiceRig
{
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    Facility facility;
    PreferencesService preferences{store, secureStore};
    BackendAnalyticsService analytics{backend};
    std::unique_ptr<VpnService> service;

    BasicVpnServiceRig() { await(preferences.init()); }
    BasicVpnServiceRig(const BasicVpnServiceRig &) = delete;
    BasicVpnServiceRig &operator=(const BasicVpnServiceRig &) = delete;

    VpnService &makeService()
    {
        service = std::make_unique<VpnService>(preferences, analytics, facility);
        return *service;
    }

    // The app's run ends without a word to the facility (a quit, or a crash), and the next run
    // begins over what outlives it: the preferences file and keychain, the facility and the
    // analytics backend. The service is gone; the preferences and analytics are made anew and
    // opened, then makeService() makes the new run's service. Anything else built on the
    // service or the preferences is the test's to end first.
    void newRun()
    {
        service.reset();
        // Made anew in place, so that `preferences` and `analytics` name the new run's.
        std::destroy_at(&analytics);
        std::construct_at(&analytics, backend);
        std::destroy_at(&preferences);
        std::construct_at(&preferences, store, secureStore);
        await(preferences.init());
    }
};

using VpnServiceRig = BasicVpnServiceRig<>;

} // namespace veln::test
