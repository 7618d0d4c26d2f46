#pragma once

#include "utils/step_times.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace veln {

// The kill switch of the root (VICI) path: one nftables table, `inet veln_killswitch`, in the
// network namespace of a given process (charon, the one that holds the tunnel), never elsewhere.
// Its output and forward chains drop everything except loopback, the tunnel (kernel-libipsec's
// TUN device "ipsec*", or packets an xfrm policy routes), IKE and ESP to the server, replies of
// connections made to this machine, and the directly attached networks (their DNS port aside,
// so that names are resolved only through the tunnel). IPv4 and IPv6 alike.
//
// The table lives in the kernel only: nothing is written to disk, so a reboot ends it. It is
// replaced in one nft transaction (moving the exemption to another server never opens a gap)
// and removed by name.
class NftablesKillSwitch
{
public:
    static inline const QString tableName = QStringLiteral("veln_killswitch");
    using Subnet = QPair<QHostAddress, int>;

    NftablesKillSwitch();

    // pid: a process whose network namespace gets the table. Throws VpnFacilityError with nft's
    // own words when the table cannot be loaded.
    QCoro::Task<void> block(qint64 pid, QList<QHostAddress> servers);
    QCoro::Task<void> lift(qint64 pid);
    QCoro::Task<bool> inForce(qint64 pid);

    // The networks the namespace of pid reaches without a gateway (its main IPv4 table and its
    // IPv6 routes), except loopback, the tunnel's device and default routes.
    static QList<Subnet> attachedNetworks(qint64 pid);
    // The same from a folder holding the kernel's "route" and "ipv6_route" tables.
    static QList<Subnet> attachedNetworksIn(const QString &procNetFolder);
    // The nft script that replaces the table.
    static QString ruleset(const QList<QHostAddress> &servers, const QList<Subnet> &attached);

    // Where the last block()'s time went (its caller starts it, to count its own steps too).
    StepTimes &steps() { return m_steps; }

private:
    struct Outcome
    {
        int exitCode = -1;
        QString errors;
    };
    // Runs an nft script in the network namespace of pid; steps, when given, learns where the
    // time went.
    QCoro::Task<Outcome> nft(qint64 pid, QByteArray script, StepTimes *steps = nullptr);

    StepTimes m_steps;
};

} // namespace veln
