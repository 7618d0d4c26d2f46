// Prints what the kill switch costs a connect through NetworkManager (as the user nobody, in
// tests/e2e/nm-lab.sh): VpnService.connect() until the connected broadcast with "Block traffic
// outside the VPN" on and off, alternating run by run (each "on" run puts the block up afresh,
// the user's Disconnect lifts it), beside the order a connect had before (the block in force
// first, then the tunnel), then the facility's block and lift calls alone, the block
// step by step (D-Bus round trips, NetworkManager's activation, its rules in place).
// Nothing is added on the data path: the block is routing rules, looked up by the kernel.
#include "kill_switch_runs.h"
#include "network_manager_bench.h"
#include "support/test_log_console.h"
#include "utils/log_console.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

#include <unistd.h>

using namespace veln;
using namespace veln::bench;
using namespace std::chrono_literals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const std::optional<test::NetworkManagerLab> lab = networkManagerLab();
    if (!lab)
        return 2;
    NetworkManagerBench bench(*lab);
    const ServerModel server = lab->server();
    if (!bench.driver.start(server))
        return 1;

    // NetworkManager takes the bridge of a deleted profile away in the background (some 50 ms
    // here); a block put up meanwhile waits for that.
    KillSwitchRuns<NetworkManagerVpnFacility> measured(bench.driver, bench.facility, server.serverAddress, 300ms);
    // Warm-up: charon-nm is started by NetworkManager on first use.
    if (!measured.warmUp())
        return 1;
    for (int i = 0; i < runs; ++i) {
        if (!measured.round(i))
            return 1;
    }

    std::printf("Kill switch through NetworkManager %s + charon-nm, as uid %d (bridge profile \"%s\")\n",
                qPrintable(bench.facility.networkManagerVersion()), int(getuid()),
                qPrintable(NetworkManagerVpnFacility::blockName));
    measured.print();
    test::testLogConsole().flush();
    return 0;
}
