// Prints how long a tunnel takes to come up through VpnService + ViciVpnFacility,
// compared with `swanctl --initiate` and a bare VICI initiate of the same connection, and the
// delay from charon's child-updown event to the status broadcast.
#include "tunnel_lab_bench.h"
#include "plugins/vici/vici_connection.h"
#include "support/test_log_console.h"
#include "utils/log_console.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

namespace {

QCoro::Task<ViciMessage> viciRequest(ViciConnection *connection, const char *command, ViciMessage arguments)
{
    auto answered = connection->request(command, std::move(arguments));
    co_return co_await std::move(answered);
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
    VpnService &service = driver.service();

    QObject listener;

    // A monitor of our own sees charon's child-updown at the moment the facility's socket does.
    ViciConnection monitor;
    Clock::time_point childUpAt;
    QObject::connect(&monitor, &ViciConnection::eventReceived, &listener,
                     [&](const QByteArray &name, const ViciMessage &message) {
                         if (name == "child-updown" && message.value("up") == "yes")
                             childUpAt = Clock::now();
                     });
    if (!QCoro::waitFor(ok(monitor.open(lab->clientVici())))
        || !QCoro::waitFor(ok(monitor.registerEvent("child-updown"))))
        return 1;
    if (!driver.start(lab->server(1)))
        return 1;

    const auto waitStatus = [&](VpnStatus status) { return driver.waitStatus(status); };
    const auto disconnect = [&] { return driver.disconnect(); };

    // Warm-up: a first tunnel (VpnService.connect() loads the connection and the secret every time).
    QCoro::waitFor(service.connect());
    if (!waitStatus(VpnStatus::Connected) || !disconnect()) {
        std::fprintf(stderr, "warm-up connection failed: %s\n", qPrintable(facility.lastFailure()));
        return 1;
    }

    Figures serviceConnect, eventToBroadcast, swanctl, bareVici;
    ViciConnection bare;
    if (!QCoro::waitFor(ok(bare.open(lab->clientVici()))))
        return 1;
    const QByteArray name = ViciVpnFacility::connectionName;
    QProcessEnvironment swanctlEnv = QProcessEnvironment::systemEnvironment();
    swanctlEnv.insert(QStringLiteral("STRONGSWAN_CONF"), lab->value(QStringLiteral("CLIENT_CONF")));

    for (int i = 0; i < runs; ++i) {
        // 1. VpnService.connect() until the connected broadcast reaches a listener.
        childUpAt = {};
        const Clock::time_point start = Clock::now();
        QCoro::waitFor(service.connect());
        if (!waitStatus(VpnStatus::Connected))
            return 1;
        serviceConnect.values << ms(driver.broadcastAt() - start);
        if (childUpAt != Clock::time_point{})
            eventToBroadcast.values << ms(driver.broadcastAt() - childUpAt);
        if (!disconnect())
            return 1;

        // 2. swanctl --initiate of the same loaded connection (process start-up included).
        QProcess swan;
        swan.setProcessEnvironment(swanctlEnv);
        const Clock::time_point swanStart = Clock::now();
        swan.start(QStringLiteral("swanctl"), {QStringLiteral("--initiate"), QStringLiteral("--child"),
                                               QString::fromUtf8(name), QStringLiteral("--ike"), QString::fromUtf8(name),
                                               QStringLiteral("--timeout"), QStringLiteral("30")});
        swan.waitForFinished(40000);
        const Clock::time_point swanEnd = Clock::now();
        if (swan.exitCode() == 0)
            swanctl.values << ms(swanEnd - swanStart);
        waitStatus(VpnStatus::Connected); // the facility follows any SA of its connection
        if (!disconnect())
            return 1;

        // 3. A bare VICI initiate (the floor: charon's own work plus one socket round trip).
        ViciMessage initiate;
        initiate.set("child", name);
        initiate.set("ike", name);
        initiate.set("timeout", "0");
        initiate.set("init-limits", "no");
        const Clock::time_point bareStart = Clock::now();
        const ViciMessage answer = QCoro::waitFor(viciRequest(&bare, "initiate", initiate));
        const Clock::time_point bareEnd = Clock::now();
        if (answer.value("success") == "yes")
            bareVici.values << ms(bareEnd - bareStart);
        waitStatus(VpnStatus::Connected);
        if (!disconnect())
            return 1;
    }

    std::printf("Tunnel set-up on the namespace lab (IKEv2 + EAP-MSCHAPv2 + CHILD_SA, kernel-libipsec)\n");
    std::printf("%s\n", qPrintable(serviceConnect.line("VpnService.connect() -> connected broadcast")));
    std::printf("%s\n", qPrintable(swanctl.line("swanctl --initiate (process included)")));
    std::printf("%s\n", qPrintable(bareVici.line("bare VICI initiate (one socket)")));
    std::printf("%s\n", qPrintable(eventToBroadcast.line("child-updown event -> broadcast delivered")));
    if (swanctl.median() > 0)
        std::printf("ratio VpnService / swanctl (medians): %.2f\n", serviceConnect.median() / swanctl.median());
    if (bareVici.median() > 0)
        std::printf("added over a bare VICI initiate (medians): %.2f ms\n", serviceConnect.median() - bareVici.median());
    test::testLogConsole().flush();
    return 0;
}
