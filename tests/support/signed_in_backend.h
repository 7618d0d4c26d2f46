#pragma once

#include "services/auth/auth_service.h"
#include "services/network/network_service.h"
#include "support/net/fake_auth_backend.h"
#include "support/fake_secure_store.h"
#include "support/net/recording_analytics_service.h"

#include <memory>

namespace veln::test {

// A FakeAuthBackend on real TLS with an AuthService that holds a current session, and
// NetworkService instances that talk to it, as the providers get them from the services.
struct SignedInBackend
{
    SignedInBackend();
    ~SignedInBackend();

    // Each call: a new NetworkService with its own client and interceptor.
    std::unique_ptr<NetworkService> network();
    void setServers(const QList<ServerModel> &servers);

    static inline const QString kServersPath = QStringLiteral("/backend/vpn-servers");
    static inline const QString kIntentPath = QStringLiteral("/backend/users/server/connected");

    FakeAuthBackend backend;
    FakeSecureStore secureStore;
    RecordingAnalyticsService analytics;
    std::unique_ptr<AuthService> auth;
};

} // namespace veln::test
