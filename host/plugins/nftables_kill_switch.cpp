#include "plugins/nftables_kill_switch.h"

#include "platform/vpn_facility_error.h"
#include "utils/log_category.h"

#include <QCoroProcess>
#include <QCoroThread>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QtEndian>

#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcNftablesKillSwitch, "NftablesKillSwitch")

} // namespace

namespace {

const QString kNft = QStringLiteral("nft");
const QString kNsenter = QStringLiteral("nsenter");

bool isTunnelOrLoopback(const QString &device)
{
    return device == QLatin1String("lo") || device.startsWith(QLatin1String("ipsec"));
}

bool sameNetworkNamespace(qint64 pid)
{
    struct stat own
    {
    }, theirs{};
    if (::stat("/proc/self/ns/net", &own) != 0)
        return false;
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/net";
    if (::stat(path.constData(), &theirs) != 0)
        return false;
    return own.st_dev == theirs.st_dev && own.st_ino == theirs.st_ino;
}

QString prefixText(const NftablesKillSwitch::Subnet &subnet)
{
    return subnet.first.toString() + QLatin1Char('/') + QString::number(subnet.second);
}

} // namespace

NftablesKillSwitch::NftablesKillSwitch() { }

QList<NftablesKillSwitch::Subnet> NftablesKillSwitch::attachedNetworks(qint64 pid)
{
    return attachedNetworksIn(QStringLiteral("/proc/%1/net").arg(pid));
}

QList<NftablesKillSwitch::Subnet> NftablesKillSwitch::attachedNetworksIn(const QString &procNetFolder)
{
    constexpr unsigned kGateway = 0x2; // RTF_GATEWAY, the same bit in both files
    QList<Subnet> out;
    const QString base = procNetFolder + QLatin1Char('/');
    QFile route(base + QStringLiteral("route"));
    if (route.open(QIODevice::ReadOnly)) {
        route.readLine(); // the header
        while (!route.atEnd()) {
            const QList<QByteArray> f = route.readLine().simplified().split(' ');
            if (f.size() < 8 || isTunnelOrLoopback(QString::fromLatin1(f[0])))
                continue;
            bool ok = false;
            const unsigned flags = f[3].toUInt(&ok, 16);
            const quint32 destination = f[1].toUInt(nullptr, 16);
            const quint32 mask = f[7].toUInt(nullptr, 16);
            if (!ok || (flags & kGateway) || mask == 0)
                continue;
            // The file prints each address's network-order word as the host reads it.
            const quint32 network = qFromBigEndian(destination & mask);
            out.append({QHostAddress(network), qPopulationCount(mask)});
        }
    }
    QFile route6(base + QStringLiteral("ipv6_route"));
    if (route6.open(QIODevice::ReadOnly)) {
        QSet<QString> seen;
        while (!route6.atEnd()) {
            const QList<QByteArray> f = route6.readLine().simplified().split(' ');
            if (f.size() < 10 || isTunnelOrLoopback(QString::fromLatin1(f[9])))
                continue;
            const int length = f[1].toInt(nullptr, 16);
            const unsigned flags = f[8].toUInt(nullptr, 16);
            const QByteArray hex = QByteArray::fromHex(f[0]);
            if (length == 0 || (flags & kGateway) || hex.size() != 16)
                continue;
            Q_IPV6ADDR bytes;
            std::copy(hex.begin(), hex.end(), bytes.c);
            const QHostAddress address(bytes);
            if (address.isMulticast()) // the local table's ff00::/8 entries; ff02::/16 is allowed apart
                continue;
            const Subnet subnet{address, length};
            if (!seen.contains(prefixText(subnet))) {
                seen.insert(prefixText(subnet));
                out.append(subnet);
            }
        }
    }
    return out;
}

QString NftablesKillSwitch::ruleset(const QList<QHostAddress> &servers, const QList<Subnet> &attached)
{
    QStringList tunnelNeeds;
    for (const QHostAddress &server : servers) {
        const QString family =
            server.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("ip6") : QStringLiteral("ip");
        const QString address = server.toString();
        tunnelNeeds << QStringLiteral("    %1 daddr %2 udp dport { 500, 4500 } accept").arg(family, address)
                    << QStringLiteral("    %1 daddr %2 meta l4proto esp accept").arg(family, address);
    }
    QStringList local4{QStringLiteral("255.255.255.255"), QStringLiteral("224.0.0.0/24")};
    QStringList local6{QStringLiteral("fe80::/10"), QStringLiteral("ff02::/16")};
    for (const Subnet &subnet : attached)
        (subnet.first.protocol() == QAbstractSocket::IPv6Protocol ? local6 : local4) << prefixText(subnet);
    const QString local = QStringLiteral("    meta l4proto { tcp, udp } th dport 53 drop\n"
                                         "    ip daddr { %1 } accept\n"
                                         "    ip6 daddr { %2 } accept\n")
                              .arg(local4.join(QLatin1String(", ")), local6.join(QLatin1String(", ")));
    const QString tunnel = QStringLiteral("    oifname \"ipsec*\" accept\n"
                                          "    rt ipsec exists accept\n"
                                          "    ct state established ct direction reply accept\n");
    const QString needs = tunnelNeeds.join(QLatin1Char('\n')) + (tunnelNeeds.isEmpty() ? "" : "\n");
    // Declared, deleted and declared again in one transaction: replaces an earlier table atomically.
    return QStringLiteral("table inet %1\ndelete table inet %1\ntable inet %1 {\n"
                          "  chain output {\n    type filter hook output priority filter; policy drop;\n"
                          "    oif lo accept\n%2%3%4  }\n"
                          "  chain forward {\n    type filter hook forward priority filter; policy drop;\n"
                          "%2%3%4  }\n}\n")
        .arg(tableName, tunnel, needs, local);
}

namespace {

// libnftables, the library behind the nft program, loaded when present: run in a thread that
// entered charon's namespace, a change costs the kernel's work alone, without starting two
// programs (some 5 ms of a connect). The nft program is the fall-back.
struct Libnftables
{
    using New = void *(*)(unsigned);
    using Free = void (*)(void *);
    using Buffer = int (*)(void *);
    using Text = const char *(*)(void *);
    using Run = int (*)(void *, const char *);
    New ctxNew = nullptr;
    Free ctxFree = nullptr;
    Buffer bufferError = nullptr;
    Buffer bufferOutput = nullptr;
    Text errorText = nullptr;
    Run run = nullptr;

    static const Libnftables *get()
    {
        static const Libnftables loaded = [] {
            Libnftables lib;
            void *handle = ::dlopen("libnftables.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return lib;
            lib.ctxNew = reinterpret_cast<New>(::dlsym(handle, "nft_ctx_new"));
            lib.ctxFree = reinterpret_cast<Free>(::dlsym(handle, "nft_ctx_free"));
            lib.bufferError = reinterpret_cast<Buffer>(::dlsym(handle, "nft_ctx_buffer_error"));
            lib.bufferOutput = reinterpret_cast<Buffer>(::dlsym(handle, "nft_ctx_buffer_output"));
            lib.errorText = reinterpret_cast<Text>(::dlsym(handle, "nft_ctx_get_error_buffer"));
            lib.run = reinterpret_cast<Run>(::dlsym(handle, "nft_run_cmd_from_buffer"));
            return lib;
        }();
        const bool complete = loaded.ctxNew && loaded.ctxFree && loaded.bufferError && loaded.bufferOutput
                              && loaded.errorText && loaded.run;
        return complete ? &loaded : nullptr;
    }
};

} // namespace

QCoro::Task<NftablesKillSwitch::Outcome> NftablesKillSwitch::nft(qint64 pid, QByteArray script, StepTimes *steps)
{
    if (const Libnftables *lib = Libnftables::get()) {
        Outcome outcome;
        StepTimes inner;
        // The namespace is entered by a thread of its own, which then ends: no other thread of
        // this process ever leaves its namespace.
        std::unique_ptr<QThread> worker(QThread::create([&outcome, &inner, lib, pid, &script] {
            inner.start();
            const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/net";
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                outcome = Outcome{-1, QStringLiteral("cannot enter the network namespace of process %1: %2")
                                          .arg(pid)
                                          .arg(QString::fromLocal8Bit(std::strerror(errno)))};
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            ::close(fd);
            inner.mark("nft: namespace entered (open + setns)");
            void *context = lib->ctxNew(0);
            lib->bufferError(context);
            lib->bufferOutput(context);
            inner.mark("nft: context created");
            const int rc = lib->run(context, script.constData());
            inner.mark("nft: run (parse, cache, netlink commit)");
            outcome = Outcome{rc == 0 ? 0 : 1, QString::fromUtf8(lib->errorText(context)).trimmed()};
            lib->ctxFree(context);
            inner.mark("nft: context freed");
        }));
        worker->start();
        auto finished = qCoro(worker.get()).waitForFinished();
        co_await std::move(finished);
        if (steps)
            steps->markAround(inner, "nft: worker thread started and joined");
        co_return outcome;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QString program = kNft;
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("-")};
    if (!sameNetworkNamespace(pid)) {
        // charon runs in a namespace of its own (a lab, a container): the table goes there and
        // never into this process's namespace.
        arguments.prepend(kNft);
        arguments.prepend(QStringLiteral("--net=/proc/%1/ns/net").arg(pid));
        program = kNsenter;
    }
    auto started = qCoro(process).start(program, arguments);
    const bool running = co_await std::move(started);
    if (!running)
        co_return Outcome{-1, program + QStringLiteral(" could not be started: ") + process.errorString()};
    process.write(script);
    process.closeWriteChannel();
    auto finished = qCoro(process).waitForFinished(10'000);
    co_await std::move(finished);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        co_return Outcome{-1, program + QStringLiteral(" did not finish")};
    }
    co_return Outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                      QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

QCoro::Task<void> NftablesKillSwitch::block(qint64 pid, QList<QHostAddress> servers)
{
    const QString script = ruleset(servers, attachedNetworks(pid));
    m_steps.mark("attached networks read, ruleset written");
    // Where no table is in force (the usual Connect), it is only created: deleting one in the
    // same transaction makes the kernel wait for a grace period, some 25 ms here. "create" fails
    // when the table exists, and then the whole table is replaced (a change of server).
    const QString body = script.mid(script.indexOf(QStringLiteral("table inet %1 {").arg(tableName)));
    auto creating = nft(pid, (QStringLiteral("create table inet %1\n").arg(tableName) + body).toUtf8(), &m_steps);
    const Outcome created = co_await std::move(creating);
    if (created.exitCode == 0) {
        qCInfo(lcNftablesKillSwitch).noquote()
            << QStringLiteral("table %1 in force in the namespace of process %2").arg(tableName).arg(pid);
        co_return;
    }
    auto running = nft(pid, script.toUtf8(), &m_steps);
    const Outcome outcome = co_await std::move(running);
    if (outcome.exitCode != 0)
        throw VpnFacilityError(QStringLiteral("Traffic outside the tunnel could not be blocked (nftables): ")
                               + outcome.errors);
    qCInfo(lcNftablesKillSwitch).noquote()
        << QStringLiteral("table %1 in force in the namespace of process %2").arg(tableName).arg(pid);
}

QCoro::Task<void> NftablesKillSwitch::lift(qint64 pid)
{
    // Declaring the table first makes the deletion succeed when there is none.
    const QByteArray script = QStringLiteral("table inet %1\ndelete table inet %1\n").arg(tableName).toUtf8();
    auto running = nft(pid, script);
    const Outcome outcome = co_await std::move(running);
    if (outcome.exitCode != 0)
        throw VpnFacilityError(QStringLiteral("The block could not be lifted (nftables): ") + outcome.errors);
    qCInfo(lcNftablesKillSwitch).noquote() << QStringLiteral("table %1 removed").arg(tableName);
}

QCoro::Task<bool> NftablesKillSwitch::inForce(qint64 pid)
{
    auto running = nft(pid, QStringLiteral("list table inet %1\n").arg(tableName).toUtf8());
    const Outcome outcome = co_await std::move(running);
    co_return outcome.exitCode == 0;
}

} // namespace veln
