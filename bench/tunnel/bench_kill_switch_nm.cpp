// Prints what the kill switch costs a connect through NetworkManager (as the user nobody, in
// tests/e2e/nm-lab.sh): VpnService.connect() until the connected broadcast with "Block traffic
// outside the VPN" on and off, alternating run by run (each "on" run puts the block up afresh,
// the user's Disconnect lifts it), beside the order a connect had before (the block in force
// first, then the tunnel), then the facility's block and lift calls alone, the block
// step by step (D-Bus round trips, NetworkManager's activation, its rules in place).
// Nothing is added on the data path: the block is routing rules, looked up by the kernel.
#include "plugins/network_manager_vpn_facility.h"
#include "figures.h"
#include "service_driver.h"
#include "support/network_manager_lab.h"
#include "support/test_log_console.h"
#include "utils/log_console.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const std::optional<NetworkManagerLab> lab = NetworkManagerLab::fromEnvironment();
    if (!lab) {
        std::fprintf(stderr, "run through bench/tunnel/run-nm.sh (needs the NetworkManager lab)\n");
        return 2;
    }
    NetworkManagerVpnFacility::Options options;
    options.caCertificateFile = lab->caCertificate();
    NetworkManagerVpnFacility facility(options);
    ServiceDriver driver(facility);
    VpnService &service = driver.service();
    if (!QCoro::waitFor(ok(service.init())))
        return 1;
    const ServerModel server = lab->server();
    service.setServer(server);

    // NetworkManager takes the bridge of a deleted profile away in the background (some 50 ms
    // here); a block put up meanwhile waits for that. Nobody connects again that fast.
    const auto idle = [] {
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // The user's own Disconnect: it lifts the block, so every "on" run puts it up afresh.
    // When the block of an "on" run was confirmed, from the Connect press.
    Figures blockedAfter;
    Clock::time_point pressed;
    QObject::connect(&service.killSwitch(), &KillSwitch::blockingChanged, &app, [&] {
        if (service.killSwitch().blocking())
            blockedAfter.values << ms(Clock::now() - pressed);
    });
    const auto connectOnce = [&](bool on, Figures &into) {
        QCoro::waitFor(service.setBlockOutsideTunnel(on));
        idle();
        const Clock::time_point start = Clock::now();
        pressed = start;
        QCoro::waitFor(service.connect());
        if (!driver.waitStatus(VpnStatus::Connected)) {
            std::fprintf(stderr, "connect failed: %s\n", qPrintable(facility.lastFailure()));
            return false;
        }
        into.values << ms(driver.broadcastAt() - start);
        QCoro::waitFor(service.disconnect(true));
        return driver.waitStatus(VpnStatus::Disconnected);
    };
    // The order a connect had before the block and the tunnel were asked for together: the
    // block first, the tunnel once it is in force (the switch off, so the service adds nothing).
    const auto blockThenConnect = [&](Figures &into) {
        QCoro::waitFor(service.setBlockOutsideTunnel(false));
        idle();
        const Clock::time_point start = Clock::now();
        if (!QCoro::waitFor(ok(facility.blockOutsideTunnel(server.serverAddress))))
            return false;
        QCoro::waitFor(service.connect());
        if (!driver.waitStatus(VpnStatus::Connected))
            return false;
        into.values << ms(driver.broadcastAt() - start);
        QCoro::waitFor(service.disconnect(true));
        return driver.waitStatus(VpnStatus::Disconnected) && QCoro::waitFor(ok(facility.liftBlock()));
    };

    // Warm-up: charon-nm is started by NetworkManager on first use.
    Figures warm, off, on, sequential, pairedOn, pairedSequential, block, lift;
    StepFigures steps;
    if (!connectOnce(true, warm) || !connectOnce(false, warm))
        return 1;
    for (int i = 0; i < runs; ++i) {
        if (!connectOnce(i % 2 == 0, i % 2 == 0 ? on : off) || !blockThenConnect(sequential)
            || !connectOnce(i % 2 != 0, i % 2 != 0 ? on : off))
            return 1;
        // Neighbouring runs paired: a shared machine's load drifts more than the switch costs.
        pairedOn.values << on.values.last() - off.values.last();
        pairedSequential.values << sequential.values.last() - off.values.last();
        idle();
        const Clock::time_point blockStart = Clock::now();
        if (!QCoro::waitFor(ok(facility.blockOutsideTunnel(server.serverAddress))))
            return 1;
        const Clock::time_point liftStart = Clock::now();
        block.values << ms(liftStart - blockStart);
        steps.add(facility.lastBlockSteps());
        if (!QCoro::waitFor(ok(facility.liftBlock())))
            return 1;
        lift.values << ms(Clock::now() - liftStart);
    }

    std::printf("Kill switch through NetworkManager %s + charon-nm, as uid %d (bridge profile \"%s\")\n",
                qPrintable(facility.networkManagerVersion()), int(getuid()),
                qPrintable(NetworkManagerVpnFacility::blockName));
    std::printf("%s\n", qPrintable(off.line("connect -> connected, switch off")));
    std::printf("%s\n", qPrintable(on.line("connect -> connected, switch on")));
    std::printf("added by the switch (medians): %.2f ms\n", on.median() - off.median());
    std::printf("%s\n", qPrintable(pairedOn.line("added by the switch, run by run")));
    std::printf("%s\n", qPrintable(blockedAfter.line("switch on: connect -> block confirmed")));
    std::printf("%s\n", qPrintable(sequential.line("block, then connect -> connected (before)")));
    std::printf("added that way (medians): %.2f ms\n", sequential.median() - off.median());
    std::printf("%s\n", qPrintable(pairedSequential.line("added that way, run by run")));
    std::printf("%s\n", qPrintable(block.line("blockOutsideTunnel() alone")));
    std::printf("%s\n", qPrintable(lift.line("liftBlock() alone")));
    steps.print("blockOutsideTunnel() step by step:");
    test::testLogConsole().flush();
    return 0;
}
