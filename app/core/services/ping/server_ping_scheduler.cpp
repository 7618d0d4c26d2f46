#include "services/ping/server_ping_scheduler.h"

#include "services/ping/icmp_echo_probe.h"
#include "utils/clock.h"
#include "utils/timer.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

#include <limits>

namespace veln {

namespace {

void probeAddress(const QHostAddress &address, Clock &clock, const IcmpEchoProbe::SocketOpener &opener,
                  std::chrono::milliseconds timeout, QObject *context, std::function<void(int)> done)
{
    auto *probe = new IcmpEchoProbe(address, clock, timeout, opener, context);
    QObject::connect(probe, &IcmpEchoProbe::finished, context, [probe, done = std::move(done)](int ms) {
        probe->deleteLater();
        done(ms);
    });
    probe->start();
}

} // namespace

ServerPingScheduler::Prober ServerPingScheduler::icmpProber(AppConfig::PingTargets targets, Clock &clock,
                                                            IcmpEchoProbe::SocketOpener opener,
                                                            std::chrono::milliseconds timeout)
{
    return [targets, clock = &clock, opener, timeout](const QString &address, QObject *context,
                                                      std::function<void(int)> done) {
        auto unknownLater = [context, done] {
            QMetaObject::invokeMethod(
                context, [done] { done(kUnknown); }, Qt::QueuedConnection);
        };
        if (targets == AppConfig::PingTargets::None) {
            unknownLater();
            return;
        }
        const QHostAddress literal(address.trimmed());
        if (!literal.isNull()) {
            if (targets == AppConfig::PingTargets::Loopback && !literal.isLoopback())
                unknownLater();
            else
                probeAddress(literal, *clock, opener, timeout, context, std::move(done));
            return;
        }
        // A host name: in loopback-only mode not even the look-up may leave the machine.
        if (targets == AppConfig::PingTargets::Loopback || address.trimmed().isEmpty()) {
            unknownLater();
            return;
        }
        QHostInfo::lookupHost(address.trimmed(), context, [clock, opener, timeout, context, done](const QHostInfo &info) {
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                done(kUnknown);
                return;
            }
            probeAddress(info.addresses().constFirst(), *clock, opener, timeout, context, done);
        });
    };
}

ServerPingScheduler::ServerPingScheduler(Prober prober, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_prober(std::move(prober))
    , m_clock(clock)
    , m_timer(clock.createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &ServerPingScheduler::pump);
}

ServerPingScheduler::~ServerPingScheduler() = default;

void ServerPingScheduler::setShown(QList<Target> shown)
{
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    pump();
}

int ServerPingScheduler::pingOf(qint64 id) const
{
    const auto found = m_results.constFind(id);
    return found == m_results.cend() ? kUnknown : found->ms;
}

void ServerPingScheduler::pump()
{
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    const qint64 refreshMs = kRefreshInterval.count();
    qint64 nextDue = std::numeric_limits<qint64>::max();
    for (const Target &target : std::as_const(m_shown)) {
        if (m_inFlight.contains(target.id))
            continue;
        const auto found = m_results.constFind(target.id);
        const qint64 due = found == m_results.cend() ? now : found->startedMs + refreshMs;
        if (due > now)
            nextDue = std::min(nextDue, due);
        else if (m_inFlight.size() < kMaxInFlight)
            start(target);
        // else: due, but every slot is taken; the next measurement to end makes room.
    }
    if (nextDue != std::numeric_limits<qint64>::max())
        m_timer->start(std::chrono::milliseconds(nextDue - now));
    else
        m_timer->stop();
}

void ServerPingScheduler::start(const Target &target)
{
    const qint64 id = target.id;
    m_inFlight.insert(id);
    m_results[id].startedMs = m_clock.now().toMSecsSinceEpoch();
    QPointer<ServerPingScheduler> self(this);
    m_prober(target.address, this, [self, id](int ms) {
        if (!self)
            return;
        self->m_inFlight.remove(id);
        self->m_results[id].ms = ms;
        Q_EMIT self->measured(id);
        self->pump();
    });
}

} // namespace veln
