#pragma once
// The VPN service on a real facility, as both tunnel benchmarks drive it: fake preferences and
// analytics around it, and waits that end on the status broadcast itself.

#include "figures.h"
#include "platform/vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <optional>

namespace veln::bench {

class ServiceDriver
{
public:
    explicit ServiceDriver(VpnFacility &facility)
        : m_preferences(m_store, m_secureStore)
        , m_analytics(m_backend)
        , m_service(initialised(m_preferences), m_analytics, facility)
    {
        QObject::connect(
            m_service.onChange(), &VpnStatusBroadcast::changed, &m_listener,
            [this](VpnStatus status) {
                m_lastBroadcast = status;
                if (status == VpnStatus::Connected)
                    m_broadcastAt = Clock::now();
                if (m_awaited == status)
                    m_loop.quit();
            },
            Qt::QueuedConnection);
    }

    VpnService &service() { return m_service; }

    // The service initialised, the given server chosen.
    bool start(const ServerModel &server)
    {
        if (!QCoro::waitFor(ok(m_service.init())))
            return false;
        m_service.setServer(server);
        return true;
    }
    // When the last connected broadcast reached a listener.
    Clock::time_point broadcastAt() const { return m_broadcastAt; }

    // Runs a plain event loop that the broadcast quits: QTest::qWaitFor sleeps between polls,
    // which would add up to 10 ms to every figure.
    bool waitStatus(VpnStatus status)
    {
        if (m_lastBroadcast == status && m_service.status() == status)
            return true;
        m_awaited = status;
        // One limit per wait, stopped with it: a limit left running from an earlier wait would end
        // a later one early (a benchmark that runs longer than the limit then reads a failure).
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        limit.start(30000);
        m_loop.exec();
        m_awaited.reset();
        return m_lastBroadcast == status;
    }

    bool disconnect()
    {
        QCoro::waitFor(m_service.disconnect(false));
        return waitStatus(VpnStatus::Disconnected);
    }

private:
    // The service reads its preferences from its first moment on.
    static PreferencesService &initialised(PreferencesService &preferences)
    {
        QCoro::waitFor(preferences.init());
        return preferences;
    }

    test::FakeKeyValueStore m_store;
    test::FakeSecureStore m_secureStore;
    test::FakeAnalyticsBackend m_backend;
    PreferencesService m_preferences;
    BackendAnalyticsService m_analytics;
    VpnService m_service;
    QObject m_listener;
    QEventLoop m_loop;
    Clock::time_point m_broadcastAt;
    VpnStatus m_lastBroadcast = VpnStatus::Disconnected;
    std::optional<VpnStatus> m_awaited;
};

} // namespace veln::bench
