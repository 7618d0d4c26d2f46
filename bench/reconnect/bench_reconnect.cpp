// Prints, as medians of several runs on the namespace lab (VICI facility):
// - from the responder answering again (started after it was killed and the drop was seen) to
//   the status broadcast "connected" of the automatic reconnect;
// - from a change of the client's address to traffic through the tunnel (MOBIKE or a new SA);
// - from the link's return (after it was away longer than dead-peer detection while the
//   responder restarted and forgot the SA) to traffic through the tunnel.
// - where the time of the last one goes (the check after the change, the probe, the old SA's
//   teardown, the new attempt, its first traffic).
// Waits for a status poll every few milliseconds (QTest::qWaitFor), which adds up to about 10 ms
// to a figure; traffic is an echo request every 50 ms, which adds up to 50 ms.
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
#include <QCoroProcess>
#include <QMetaEnum>
#include <QProcess>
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

// What happened when, from the start of one measurement: where the time of a figure goes.
struct Timeline
{
    bench::Clock::time_point origin = bench::Clock::now();
    QList<QPair<double, QString>> marks;
    void mark(const QString &what) { marks.append({ms(bench::Clock::now() - origin), what}); }
    void restart()
    {
        origin = bench::Clock::now();
        marks.clear();
    }
    // When `what` first happened (at or after `after`), or -1.
    double at(const QString &what, double after = 0) const
    {
        for (const auto &[when, mark] : marks) {
            if (mark == what && when >= after)
                return when;
        }
        return -1;
    }
    QString text() const
    {
        QStringList parts;
        for (const auto &[when, mark] : marks)
            parts << QStringLiteral("%1 %2").arg(when, 0, 'f', 0).arg(mark);
        return parts.join(QStringLiteral(", "));
    }
};

QString nameOf(AutoReconnect::State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<AutoReconnect::State>().valueToKey(static_cast<int>(state)));
}

QString nameOf(FacilityState state)
{
    static const char *const names[] = {"Disconnected", "Connecting", "Connected", "Disconnecting", "Error"};
    return QString::fromLatin1(names[static_cast<int>(state)]);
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
    Timeline timeline;
    AutoReconnect reconnect(
        service, facility, clock, {},
        [&](std::chrono::milliseconds) -> QCoro::Task<bool> {
            timeline.mark(QStringLiteral("probe"));
            auto pinging = lab->runAsync(QStringLiteral("ping"));
            const bool alive = co_await std::move(pinging);
            timeline.mark(alive ? QStringLiteral("probe alive") : QStringLiteral("probe dead"));
            co_return alive;
        },
        ReconnectPolicy(), [&](const QString &) { return lab->run(QStringLiteral("has-route")); });
    QObject::connect(&reconnect, &AutoReconnect::stateChanged, &reconnect,
                     [&](AutoReconnect::State state) { timeline.mark(nameOf(state)); });
    QObject::connect(&facility, &VpnFacility::stateChanged, &reconnect,
                     [&](FacilityState state) { timeline.mark(QStringLiteral("charon ") + nameOf(state)); });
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
    // One echo request every 50 ms from the client's namespace to the server's inside address
    // until the first answer (at most 60 s), without holding back the event loop.
    const auto traffic = [&] {
        const auto pinging = [&]() -> QCoro::Task<bool> {
            QProcess ping;
            ping.start(QStringLiteral("ip"),
                       {QStringLiteral("netns"), QStringLiteral("exec"), lab->value(QStringLiteral("CLI_NS")),
                        QStringLiteral("ping"), QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"),
                        QStringLiteral("1"), QStringLiteral("-i"), QStringLiteral("0.05"), QStringLiteral("-w"),
                        QStringLiteral("60"), lab->value(QStringLiteral("INSIDE_ADDR"))});
            auto watched = qCoro(ping);
            auto finishing = watched.waitForFinished(65000);
            const bool finished = co_await std::move(finishing);
            co_return finished &&ping.exitStatus() == QProcess::NormalExit &&ping.exitCode() == 0;
        };
        const bool through = await(pinging(), 70000);
        timeline.mark(QStringLiteral("traffic"));
        return through;
    };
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
    // Where the time of the link-back figure goes.
    Figures toProbe, probing, terminating, toAttempt, initiating, toTraffic;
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
        timeline.restart();
        lab->run(QStringLiteral("link-up"));
        if (!traffic())
            return 1;
        linkBack.values << ms(bench::Clock::now() - started);
        std::fprintf(stderr, "link back: %s\n", qPrintable(timeline.text()));
        {
            const double probe = timeline.at(QStringLiteral("probe"));
            const double dead = timeline.at(QStringLiteral("probe dead"), probe);
            const double down = timeline.at(QStringLiteral("charon Disconnected"), dead);
            const double attempt = timeline.at(QStringLiteral("Attempting"), down);
            const double up = timeline.at(QStringLiteral("charon Connected"), attempt);
            const double through = timeline.at(QStringLiteral("traffic"), up);
            if (probe >= 0 && dead >= 0 && down >= 0 && attempt >= 0 && up >= 0 && through >= 0) {
                toProbe.values << probe;
                probing.values << dead - probe;
                terminating.values << down - dead;
                toAttempt.values << attempt - down;
                initiating.values << up - attempt;
                toTraffic.values << through - up;
            }
        }
        if (!down())
            return 1;
        std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
    }
    std::printf("%s\n", qPrintable(serverBack.line("server answers again -> connected")));
    std::printf("%s\n", qPrintable(addressChanged.line("client's address changed -> traffic")));
    std::printf("%s\n", qPrintable(linkBack.line("link back (server forgot the SA) -> traffic")));
    std::printf("%s\n", qPrintable(toProbe.line("  link back -> probe starts")));
    std::printf("%s\n", qPrintable(probing.line("  probe -> found dead")));
    std::printf("%s\n", qPrintable(terminating.line("  found dead -> old SA gone")));
    std::printf("%s\n", qPrintable(toAttempt.line("  old SA gone -> new attempt")));
    std::printf("%s\n", qPrintable(initiating.line("  new attempt -> connected")));
    std::printf("%s\n", qPrintable(toTraffic.line("  connected -> traffic seen")));
    return 0;
}
