// Prints what the kill switch costs a connect on the root path: VpnService.connect() until the
// connected broadcast with "Block traffic outside the VPN" on and off, alternating run by run,
// and the facility's block and lift calls alone (an nft transaction in charon's namespace).
// Nothing is added on the data path: the table's rules are matched in the kernel.
#include "plugins/vici_vpn_facility.h"
#include "figures.h"
#include "service_driver.h"
#include "support/test_log_console.h"
#include "support/tunnel_lab.h"
#include "utils/log_console.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const std::optional<TunnelLab> lab = TunnelLab::fromEnvironment();
    if (!lab) {
        std::fprintf(stderr, "run through bench/tunnel/run.sh (needs the namespace lab)\n");
        return 2;
    }
    ViciVpnFacility facility({lab->clientVici(), lab->caCertificate(), 0, 30});
    ServiceDriver driver(facility);
    VpnService &service = driver.service();
    if (!QCoro::waitFor(ok(service.init())))
        return 1;
    service.setServer(lab->server(1));

    // The user's own Disconnect: it lifts the block, so every "on" run puts it up afresh.
    const auto disconnect = [&] {
        QCoro::waitFor(service.disconnect(true));
        return driver.waitStatus(VpnStatus::Disconnected);
    };
    // A person's Connect comes a while after the last Disconnect: the kernel finishes freeing a
    // removed table (a grace period) in that while, so each run starts after a pause.
    const auto idle = [] {
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto connectOnce = [&](bool on, Figures &into) {
        QCoro::waitFor(service.setBlockOutsideTunnel(on));
        idle();
        const Clock::time_point start = Clock::now();
        QCoro::waitFor(service.connect());
        if (!driver.waitStatus(VpnStatus::Connected))
            return false;
        into.values << ms(driver.broadcastAt() - start);
        return disconnect();
    };

    Figures warm, off, on, block, lift;
    if (!connectOnce(true, warm) || !connectOnce(false, warm)) {
        std::fprintf(stderr, "warm-up connection failed: %s\n", qPrintable(facility.lastFailure()));
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        if (!connectOnce(i % 2 == 0, i % 2 == 0 ? on : off) || !connectOnce(i % 2 != 0, i % 2 != 0 ? on : off))
            return 1;
        idle();
        const Clock::time_point blockStart = Clock::now();
        if (!QCoro::waitFor(ok(facility.blockOutsideTunnel(lab->value(QStringLiteral("SERVER1_ADDR"))))))
            return 1;
        const Clock::time_point liftStart = Clock::now();
        block.values << ms(liftStart - blockStart);
        if (!QCoro::waitFor(ok(facility.liftBlock())))
            return 1;
        lift.values << ms(Clock::now() - liftStart);
    }

    std::printf("Kill switch on the namespace lab (charon over VICI, table in charon's namespace)\n");
    std::printf("%s\n", qPrintable(off.line("connect -> connected, switch off")));
    std::printf("%s\n", qPrintable(on.line("connect -> connected, switch on")));
    std::printf("added by the switch (medians): %.2f ms\n", on.median() - off.median());
    std::printf("%s\n", qPrintable(block.line("blockOutsideTunnel() alone")));
    std::printf("%s\n", qPrintable(lift.line("liftBlock() alone")));
    test::testLogConsole().flush();
    return 0;
}
