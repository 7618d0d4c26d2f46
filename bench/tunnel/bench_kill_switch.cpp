// Prints what the kill switch costs a connect on the root path: VpnService.connect() until the
// connected broadcast with "Block traffic outside the VPN" on and off, alternating run by run,
// beside the order a connect had before (the block in force first, then the tunnel), and the
// facility's block and lift calls alone (an nft transaction in charon's namespace).
// Nothing is added on the data path: the table's rules are matched in the kernel.
// Then where a block's time goes: the facility's own steps, and libnftables' one call beside a
// cache fetch alone (a dry run cannot split it: the kernel checks its batch and aborts it, which
// waits for a grace period, some 25 ms).
#include "plugins/nftables_kill_switch.h"
#include "tunnel_lab_bench.h"
#include "kill_switch_runs.h"
#include "support/test_log_console.h"
#include "utils/log_console.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;
using namespace std::chrono_literals;

namespace {

// The process behind a unix socket (charon behind its VICI socket).
qint64 peerOf(QString socketPath)
{
    socketPath.remove(QStringLiteral("unix://"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const bool known = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                       && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
    ::close(fd);
    return known ? credentials.pid : -1;
}

struct NftSplit
{
    double context = 0; // nft_ctx_new and its buffers
    double cache = 0;   // a listing of the tables: the cache fetch a command starts with
    double full = 0;    // the block's script: cache fetch, parse, evaluation, netlink commit
};

// The block's script through libnftables in charon's namespace, after a listing of the tables
// alone; the table is removed again afterwards (not timed).
std::optional<NftSplit> splitNft(qint64 pid, const QByteArray &script)
{
    void *handle = ::dlopen("libnftables.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    auto ctxNew = reinterpret_cast<void *(*)(unsigned)>(::dlsym(handle, "nft_ctx_new"));
    auto ctxFree = reinterpret_cast<void (*)(void *)>(::dlsym(handle, "nft_ctx_free"));
    auto buffer = reinterpret_cast<int (*)(void *)>(::dlsym(handle, "nft_ctx_buffer_error"));
    auto run = reinterpret_cast<int (*)(void *, const char *)>(::dlsym(handle, "nft_run_cmd_from_buffer"));
    auto output = reinterpret_cast<int (*)(void *)>(::dlsym(handle, "nft_ctx_buffer_output"));
    if (!ctxNew || !ctxFree || !buffer || !output || !run)
        return std::nullopt;
    std::optional<NftSplit> split;
    std::thread worker([&] {
        const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/net";
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
            return;
        ::close(fd);
        NftSplit figures;
        Clock::time_point at = Clock::now();
        void *context = ctxNew(0);
        buffer(context);
        output(context);
        figures.context = ms(Clock::now() - at);
        at = Clock::now();
        const int listRc = run(context, "list tables");
        figures.cache = ms(Clock::now() - at);
        ctxFree(context);
        context = ctxNew(0);
        buffer(context);
        output(context);
        at = Clock::now();
        const int rc = run(context, script.constData());
        figures.full = ms(Clock::now() - at);
        run(context, "table inet veln_killswitch\ndelete table inet veln_killswitch\n");
        ctxFree(context);
        if (listRc == 0 && rc == 0)
            split = figures;
    });
    worker.join();
    return split;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const std::optional<TunnelLab> lab = tunnelLab();
    if (!lab)
        return 2;
    TunnelLabBench bench(*lab);
    ViciVpnFacility &facility = bench.facility;
    ServiceDriver &driver = bench.driver;
    if (!driver.start(lab->server(1)))
        return 1;

    // The kernel finishes freeing a removed table (a grace period) after each Disconnect.
    KillSwitchRuns<ViciVpnFacility> measured(driver, facility, lab->value(QStringLiteral("SERVER1_ADDR")), 150ms);
    Figures nftContext, nftCache, nftRest;
    if (!measured.warmUp())
        return 1;
    for (int i = 0; i < runs; ++i) {
        if (!measured.round(i))
            return 1;
        measured.idle();
        const QList<QHostAddress> servers{QHostAddress(lab->value(QStringLiteral("SERVER1_ADDR")))};
        const qint64 charon = peerOf(lab->clientVici());
        const QString script = NftablesKillSwitch::ruleset(servers, NftablesKillSwitch::attachedNetworks(charon));
        const QString body = script.mid(script.indexOf(QStringLiteral("table inet veln_killswitch {")));
        if (const std::optional<NftSplit> split =
                splitNft(charon, (QStringLiteral("create table inet veln_killswitch\n") + body).toUtf8())) {
            nftContext.values << split->context;
            nftCache.values << split->cache;
            nftRest.values << split->full - split->cache;
        }
    }

    std::printf("Kill switch on the namespace lab (charon over VICI, table in charon's namespace)\n");
    measured.print();
    std::printf("libnftables' run split (a fresh context each):\n");
    std::printf("  %s\n", qPrintable(nftContext.line("context created")));
    std::printf("  %s\n", qPrintable(nftCache.line("cache fetch alone (list tables)")));
    std::printf("  %s\n", qPrintable(nftRest.line("parse + evaluate + commit (run - fetch)")));
    test::testLogConsole().flush();
    return 0;
}
