// Prints how long a tunnel takes to come up through VpnService + NetworkManagerVpnFacility (as an
// unprivileged user), beside `nmcli connection up` of a profile with the same settings, in the
// same run on the same NetworkManager (tests/e2e/nm-lab.sh).
#include "network_manager_bench.h"
#include "support/test_log_console.h"
#include "utils/log_console.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <pwd.h>
#include <unistd.h>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

namespace {

bool nmcli(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("nmcli"), arguments);
    process.waitForFinished(60000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "nmcli %s: %s\n", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(text));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const std::optional<NetworkManagerLab> lab = networkManagerLab();
    if (!lab)
        return 2;
    NetworkManagerBench bench(*lab);
    NetworkManagerVpnFacility &facility = bench.facility;
    ServiceDriver &driver = bench.driver;
    VpnService &service = driver.service();
    if (!bench.driver.start(lab->server()))
        return 1;
    // The tunnel alone, as nmcli brings it up; the kill switch's cost is bench_kill_switch_nm's.
    QCoro::waitFor(service.setBlockOutsideTunnel(false));

    const auto waitStatus = [&](VpnStatus status) { return driver.waitStatus(status); };
    const auto disconnect = [&] { return driver.disconnect(); };

    // The same settings as the facility's profile, added once (in memory) for nmcli to bring up.
    const passwd *me = getpwuid(getuid());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const ServerModel server = lab->server();
    if (!nmcli({QStringLiteral("connection"),
                QStringLiteral("add"),
                QStringLiteral("save"),
                QStringLiteral("no"),
                QStringLiteral("type"),
                QStringLiteral("vpn"),
                QStringLiteral("con-name"),
                QStringLiteral("Veln VPN nmcli"),
                QStringLiteral("connection.uuid"),
                uuid,
                QStringLiteral("connection.autoconnect"),
                QStringLiteral("no"),
                QStringLiteral("connection.permissions"),
                QStringLiteral("user:") + QString::fromLocal8Bit(me->pw_name),
                QStringLiteral("vpn.service-type"),
                NetworkManagerVpnFacility::serviceType,
                QStringLiteral("vpn.data"),
                QStringLiteral("address=%1, method=eap, user=%2, certificate=%3, virtual=yes, encap=no, ipcomp=no, "
                               "proposal=no, password-flags=0")
                    .arg(server.serverAddress, server.username, lab->caCertificate()),
                QStringLiteral("vpn.secrets"),
                QStringLiteral("password=") + server.password,
                QStringLiteral("ipv4.method"),
                QStringLiteral("auto"),
                QStringLiteral("ipv4.dns-priority"),
                QStringLiteral("-1"),
                QStringLiteral("ipv4.dns-search"),
                QStringLiteral("~."),
                QStringLiteral("ipv6.method"),
                QStringLiteral("auto"),
                QStringLiteral("ipv6.dns-priority"),
                QStringLiteral("-1"),
                QStringLiteral("ipv6.dns-search"),
                QStringLiteral("~."),
                QStringLiteral("ipv6.routes"),
                QStringLiteral("::/1 type=blackhole, 8000::/1 type=blackhole")}))
        return 1;

    // Warm-up: charon-nm is started by NetworkManager on first use.
    QCoro::waitFor(service.connect());
    if (!waitStatus(VpnStatus::Connected) || !disconnect()) {
        std::fprintf(stderr, "warm-up connection failed: %s\n", qPrintable(facility.lastFailure()));
        return 1;
    }

    Figures serviceConnect, nmcliUp, serviceDown, nmcliDown, nmcliAlone;
    for (int i = 0; i < runs; ++i) {
        // 1. VpnService.connect() until the connected broadcast reaches a listener (profile added,
        //    activated; the password passes as an in-memory secret).
        const Clock::time_point start = Clock::now();
        QCoro::waitFor(service.connect());
        if (!waitStatus(VpnStatus::Connected)) {
            std::fprintf(stderr, "connect failed: %s\n", qPrintable(facility.lastFailure()));
            return 1;
        }
        serviceConnect.values << ms(driver.broadcastAt() - start);
        const Clock::time_point downStart = Clock::now();
        if (!disconnect())
            return 1;
        serviceDown.values << ms(Clock::now() - downStart);

        // 2. nmcli connection up of the profile with the same settings (process start-up included;
        //    it returns once NetworkManager reports the VPN activated).
        const Clock::time_point nmStart = Clock::now();
        if (!nmcli({QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("uuid"), uuid}))
            return 1;
        nmcliUp.values << ms(Clock::now() - nmStart);
        const Clock::time_point nmDownStart = Clock::now();
        if (!nmcli({QStringLiteral("connection"), QStringLiteral("down"), QStringLiteral("uuid"), uuid}))
            return 1;
        nmcliDown.values << ms(Clock::now() - nmDownStart);

        // 3. nmcli's own start-up and first exchange with NetworkManager, for reading 2 fairly.
        const Clock::time_point aloneStart = Clock::now();
        if (!nmcli({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("STATE"), QStringLiteral("general")}))
            return 1;
        nmcliAlone.values << ms(Clock::now() - aloneStart);
        QCoreApplication::processEvents(); // the facility ignores reports of a connection not its own
    }
    nmcli({QStringLiteral("connection"), QStringLiteral("delete"), QStringLiteral("uuid"), uuid});

    std::printf(
        "Tunnel set-up through NetworkManager %s + charon-nm (IKEv2 + EAP-MSCHAPv2, kernel-libipsec), as uid %d\n",
        qPrintable(facility.networkManagerVersion()), int(getuid()));
    std::printf("%s\n", qPrintable(serviceConnect.line("VpnService.connect() -> connected broadcast")));
    std::printf("%s\n", qPrintable(nmcliUp.line("nmcli connection up (process included)")));
    std::printf("%s\n", qPrintable(serviceDown.line("VpnService.disconnect() -> disconnected")));
    std::printf("%s\n", qPrintable(nmcliDown.line("nmcli connection down (process included)")));
    std::printf("%s\n", qPrintable(nmcliAlone.line("nmcli general (start-up alone)")));
    if (nmcliUp.median() > 0)
        std::printf("ratio VpnService / nmcli up (medians): %.2f\n", serviceConnect.median() / nmcliUp.median());
    if (nmcliUp.median() > nmcliAlone.median())
        std::printf("ratio VpnService / (nmcli up - nmcli start-up) (medians): %.2f\n",
                    serviceConnect.median() / (nmcliUp.median() - nmcliAlone.median()));
    test::testLogConsole().flush();
    return 0;
}
