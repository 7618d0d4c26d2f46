// Prints, as medians of several runs on the namespace lab (VICI facility):
// - from the responder answering again (started after it was killed and the drop was seen) to
//   the status broadcast "connected" of the automatic reconnect;
// - from a change of the client's address to traffic through the tunnel (MOBIKE or a new SA);
// - from the link's return (after it was away longer than dead-peer detection while the
//   responder restarted and forgot the SA) to traffic through the tunnel.
// Waits poll every few milliseconds (QTest::qWaitFor), which adds up to about 10 ms to a figure.
#include "../tunnel/figures.h"
#include "plugins/vici_vpn_facility.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/preferences_service.h"
#include "services/reconnect/auto_reconnect.h"
#include "services/reconnect/network_monitor.h"
#include "services/vpn_service.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/tunnel_lab.h"
#include "utils/system_clock.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

namespace {

std::unique_ptr<NetworkMonitor> monitorIn(const QString &ns)
{
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int lab = ::open(qPrintable(QStringLiteral("/var/run/netns/") + ns), O_RDONLY | O_CLOEXEC);
    const bool entered = home >= 0 && lab >= 0 && ::setns(lab, CLONE_NEWNET) == 0;
    auto monitor = std::make_unique<NetworkMonitor>(QDBusConnection(QString()), true);
    if (entered)
        ::setns(home, CLONE_NEWNET);
    ::close(lab);
    ::close(home);
    return monitor;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const std::optional<TunnelLab> lab = TunnelLab::fromEnvironment();
    if (!lab) {
        std::fprintf(stderr, "run through bench/tunnel/run.sh (needs the namespace lab)\n");
        return 2;
    }

    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    PreferencesService preferences(store, secureStore);
    BackendAnalyticsService analytics(backend);
    ViciVpnFacility facility({lab->clientVici(), lab->caCertificate(), 0, 2});
    VpnService service(preferences, analytics, facility);
    SystemClock clock;
    AutoReconnect reconnect(
        service, facility, clock, {}, [&]() -> QCoro::Task<bool> { co_return lab->run(QStringLiteral("ping")); },
        ReconnectPolicy(), [&](const QString &) { return lab->run(QStringLiteral("has-route")); });
    std::unique_ptr<NetworkMonitor> network = monitorIn(lab->value(QStringLiteral("CLI_NS")));
    QObject::connect(network.get(), &NetworkMonitor::changed, &reconnect, &AutoReconnect::networkChanged);
    try {
        await(preferences.init());
        await(service.init());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    service.setServer(lab->server(1));

    const auto connected = [&] {
        return QTest::qWaitFor([&] { return service.status() == VpnStatus::Connected; }, 60000);
    };
    const auto traffic = [&] { return QTest::qWaitFor([&] { return lab->run(QStringLiteral("ping")); }, 60000); };
    const auto freshTunnel = [&] {
        await(service.connect());
        // The tunnel's own address is a change of network too: its check is over first.
        return connected() && (QTest::qWait(2500), true);
    };
    const auto down = [&] {
        await(service.disconnect(true));
        return QTest::qWaitFor([&] { return service.status() == VpnStatus::Disconnected; }, 30000);
    };

    Figures serverBack, addressChanged, linkBack;
    for (int run = 0; run < runs; ++run) {
        // The server answers again.
        if (!freshTunnel())
            return 1;
        lab->run(QStringLiteral("kill-responder"));
        if (!QTest::qWaitFor([&] { return reconnect.state() != AutoReconnect::State::Up; }, 60000))
            return 1;
        QTest::qWait(1500); // a few attempts into the void
        lab->run(QStringLiteral("start-responder"));
        auto started = bench::Clock::now();
        if (!connected())
            return 1;
        serverBack.values << ms(bench::Clock::now() - started);
        if (!down())
            return 1;

        // The client's address changes.
        if (!freshTunnel())
            return 1;
        started = bench::Clock::now();
        lab->run(QStringLiteral("move-address"));
        if (!traffic())
            return 1;
        addressChanged.values << ms(bench::Clock::now() - started);
        if (!down())
            return 1;
        lab->run(QStringLiteral("restore-address"));
        QTest::qWait(1500);

        // The link comes back after the server forgot the SA.
        if (!freshTunnel())
            return 1;
        lab->run(QStringLiteral("link-down"));
        lab->run(QStringLiteral("kill-responder"));
        lab->run(QStringLiteral("start-responder"));
        QTest::qWait(8000);
        started = bench::Clock::now();
        lab->run(QStringLiteral("link-up"));
        if (!traffic())
            return 1;
        linkBack.values << ms(bench::Clock::now() - started);
        if (!down())
            return 1;
        std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
    }
    std::printf("%s\n", qPrintable(serverBack.line("server answers again -> connected")));
    std::printf("%s\n", qPrintable(addressChanged.line("client's address changed -> traffic")));
    std::printf("%s\n", qPrintable(linkBack.line("link back (server forgot the SA) -> traffic")));
    return 0;
}
