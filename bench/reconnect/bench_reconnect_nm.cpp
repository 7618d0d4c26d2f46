// Prints, as the median of several runs in the NetworkManager lab (run as the user nobody): from
// the uplink's return (NetworkManager took the VPN down with it) to traffic through the tunnel
// that the automatic reconnect brought back, and to the status broadcast "connected".
// Waits poll every few milliseconds (QTest::qWaitFor), which adds up to about 10 ms to a figure.
#include "../tunnel/figures.h"
#include "plugins/network_manager_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/reconnect/network_monitor.h"
#include "services/vpn_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/network_manager_lab.h"
#include "utils/system_clock.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const std::optional<NetworkManagerLab> lab = NetworkManagerLab::fromEnvironment();
    if (!lab) {
        std::fprintf(stderr, "run through bench/tunnel/run-nm.sh (needs the NetworkManager lab)\n");
        return 2;
    }
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    PreferencesService preferences(store, secureStore);
    BackendAnalyticsService analytics(backend);
    NetworkManagerVpnFacility::Options options;
    options.caCertificateFile = lab->caCertificate();
    NetworkManagerVpnFacility facility(options);
    VpnService service(preferences, analytics, facility);
    SystemClock clock;
    AutoReconnect reconnect(service, facility, clock, {},
                            [probe = lab->tunnelProbe()](std::chrono::milliseconds patience) {
                                return probe.answers(patience);
                            });
    NetworkMonitor network(QDBusConnection::systemBus(), true);
    QObject::connect(&network, &NetworkMonitor::changed, &reconnect, &AutoReconnect::networkChanged);
    try {
        await(preferences.init());
        await(service.init());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    service.setServer(lab->server());
    const auto nmcli = [](const char *verb) {
        return QProcess::execute(QStringLiteral("nmcli"),
                                 {QStringLiteral("device"), QString::fromLatin1(verb), QStringLiteral("veth-c")})
               == 0;
    };

    Figures toConnected, toTraffic;
    for (int run = 0; run < runs; ++run) {
        await(service.connect());
        if (!QTest::qWaitFor([&] { return service.status() == VpnStatus::Connected; }, 30000))
            return 1;
        QTest::qWait(5000); // the tunnel's own changes are over
        if (!nmcli("disconnect")
            || !QTest::qWaitFor([&] { return reconnect.state() != AutoReconnect::State::Up; }, 30000))
            return 1;
        QTest::qWait(3000);
        const auto started = bench::Clock::now();
        if (!nmcli("connect"))
            return 1;
        if (!QTest::qWaitFor([&] { return service.status() == VpnStatus::Connected; }, 60000))
            return 1;
        toConnected.values << ms(bench::Clock::now() - started);
        if (!QTest::qWaitFor([&] { return lab->ping(); }, 60000))
            return 1;
        toTraffic.values << ms(bench::Clock::now() - started);
        await(service.disconnect(true));
        if (!QTest::qWaitFor([&] { return service.status() == VpnStatus::Disconnected; }, 30000))
            return 1;
        QTest::qWait(2000);
        std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
    }
    std::printf("%s\n", qPrintable(toConnected.line("uplink back -> connected (NetworkManager)")));
    std::printf("%s\n", qPrintable(toTraffic.line("uplink back -> traffic (NetworkManager)")));
    return 0;
}
