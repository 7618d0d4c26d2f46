#pragma once

#include "config/app_config.h"
#include "services/ping/icmp_echo_probe.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace veln {

class Clock;

class Timer;

// Decides which servers' round trips are measured, and keeps the results. Only the servers the
// list shows are measured (the view reports them), each at most once every 5 s, and at most a
// few at a time, in the order shown: a catalogue of 10 000 servers costs no more than the rows
// on screen. A result outlives its row scrolling away, so a row that comes back shows its last
// figure at once and is measured again when that figure is older than 5 s.
class ServerPingScheduler : public QObject
{
    Q_OBJECT
public:
    // A server shown in the list: its id (results are kept by id) and the address its tunnel
    // connects to (an IP address or a host name).
    struct Target
    {
        qint64 id = 0;
        QString address;
        bool operator==(const Target &) const = default;
    };

    // Measures `address` and calls `done` once with the round trip in ms or -1 (unknown). Work it
    // starts is parented to `context`, so it ends with the scheduler.
    using Prober = std::function<void(const QString &address, QObject *context, std::function<void(int)> done)>;

    static constexpr std::chrono::milliseconds kRefreshInterval{5000};
    static constexpr int kMaxInFlight = 4;
    static constexpr int kUnknown = -1;

    // The real measurement: an ICMP echo (IcmpEchoProbe) to the address, a host name looked up
    // first (QHostInfo, asynchronous); `targets` limits what may be probed at all, `clock`
    // counts each probe's time-out.
    static Prober icmpProber(AppConfig::PingTargets targets, Clock &clock,
                             IcmpEchoProbe::SocketOpener opener = IcmpEchoProbe::openEchoSocket,
                             std::chrono::milliseconds timeout = IcmpEchoProbe::kDefaultTimeout);

    // `clock` says when each server is due for its next measurement.
    ServerPingScheduler(Prober prober, Clock &clock, QObject *parent = nullptr);
    ~ServerPingScheduler() override;

    // The servers now on screen, top first; an empty list stops measuring.
    void setShown(QList<Target> shown);
    // The last measured round trip in ms, or kUnknown (never measured, or nothing measurable).
    int pingOf(qint64 id) const;
    int inFlight() const { return int(m_inFlight.size()); }

Q_SIGNALS:
    // pingOf(id) has a new value.
    void measured(qint64 id);

private:
    struct Result
    {
        int ms = kUnknown;
        qint64 startedMs = 0; // clock time of the last measurement's start
    };

    void pump();
    void start(const Target &target);

    Prober m_prober;
    Clock &m_clock;
    QList<Target> m_shown;
    QHash<qint64, Result> m_results;
    QSet<qint64> m_inFlight;
    std::unique_ptr<Timer> m_timer;
};

} // namespace veln
