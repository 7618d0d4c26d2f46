#include "services/reconnect/auto_reconnect.h"

#include "platform/vpn_facility_error.h"
#include "services/vpn_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/timer.h"

#include <cstring>

#include <QHostAddress>
#include <QMetaEnum>
#include <QPointer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcAutoReconnect, "AutoReconnect")

} // namespace

namespace {
QString nameOf(AutoReconnect::State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<AutoReconnect::State>().valueToKey(static_cast<int>(state)));
}
} // namespace

AutoReconnect::AutoReconnect(VpnService &service, VpnFacility &facility, Clock &clock, FreshServer freshServer,
                             TunnelProbe probe, ReconnectPolicy policy, RouteCheck routeCheck, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_facility(facility)
    , m_clock(clock)
    , m_freshServer(std::move(freshServer))
    , m_probe(std::move(probe))
    , m_policy(std::move(policy))
    , m_routeCheck(routeCheck ? std::move(routeCheck) : RouteCheck(&AutoReconnect::routeToServerExists))
{
    m_retryTimer = m_clock.createTimer();
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer.get(), &Timer::timeout, this, [this] {
        if (m_state == State::Waiting)
            m_background.start(attempt(std::exchange(m_refreshNext, false)));
    });
    m_attemptTimer = m_clock.createTimer();
    m_attemptTimer->setSingleShot(true);
    QObject::connect(m_attemptTimer.get(), &Timer::timeout, this, &AutoReconnect::onAttemptTimeout);
    m_checkTimer = m_clock.createTimer();
    m_checkTimer->setSingleShot(true);
    QObject::connect(m_checkTimer.get(), &Timer::timeout, this, [this] {
        if (m_state == State::Up)
            m_background.start(checkTunnel(QStringLiteral("the network changed"), kQuickProbe));
    });

    m_livenessTimer = m_clock.createTimer();
    m_livenessTimer->setSingleShot(false);
    QObject::connect(m_livenessTimer.get(), &Timer::timeout, this, [this] {
        if (m_state == State::Up && !m_checkTimer->isActive())
            m_background.start(checkTunnel(QStringLiteral("at the periodic check"), kPatientProbe));
    });

    // The hooks outlive this object in the service when the two go in either order at exit.
    const QPointer<AutoReconnect> self(this);
    m_service.setReconnectHooks(VpnService::ReconnectHooks{
        [self](bool wanted) {
            if (self)
                self->onIntent(wanted);
        },
        [self](FacilityState report) {
            if (self)
                self->onReport(report);
        },
        [self](FacilityState report) { return self && self->holds(report); },
        [self] { return self && self->m_inCharge; },
    });
}

AutoReconnect::~AutoReconnect() = default;

void AutoReconnect::moveTo(State state)
{
    if (state == m_state)
        return;
    if (state == State::Up)
        m_upSince = m_clock.now();
    if (state == State::Up && m_probe && !m_facility.detectsDeadPeers())
        m_livenessTimer->start(kLivenessInterval);
    else if (state != State::Up)
        m_livenessTimer->stop();
    qCInfo(lcAutoReconnect).noquote() << nameOf(m_state) + QStringLiteral(" → ") + nameOf(state);
    m_state = state;
    Q_EMIT stateChanged(state);
}

void AutoReconnect::cancelTimers()
{
    m_retryTimer->stop();
    m_attemptTimer->stop();
    m_checkTimer->stop();
    m_livenessTimer->stop();
}

void AutoReconnect::onIntent(bool wanted)
{
    // The user's word ends whatever the client was doing on its own.
    ++m_generation;
    cancelTimers();
    m_policy.reset();
    m_inCharge = false;
    m_refreshNext = false;
    m_atOnceNext = false;
    m_attempts = 0;
    m_probeRestarts = 0;
    m_stopReason = StopReason::None;
    moveTo(wanted ? State::Watching : State::Idle);
}

bool AutoReconnect::holds(FacilityState report) const
{
    if (report == FacilityState::Connected)
        return false;
    return m_state == State::Waiting || m_state == State::Attempting || m_state == State::Restarting;
}

void AutoReconnect::onReport(FacilityState report)
{
    const bool down = report == FacilityState::Disconnected || report == FacilityState::Error;
    switch (m_state) {
    case State::Idle:
        // A tunnel up when the app starts (or brought up from outside) is one the user wants.
        if (report == FacilityState::Connected)
            moveTo(State::Up);
        return;
    case State::Stopped:
        return;
    case State::Watching:
        if (report == FacilityState::Connected)
            moveTo(State::Up);
        return;
    case State::Up:
        if (!down)
            return;
        if (m_facility.lastDownAskedFor()) {
            // Taken down from outside the app (the desktop's network menu): the user's word too.
            qCInfo(lcAutoReconnect, "the tunnel was taken down on purpose, from outside the app");
            moveTo(State::Idle);
            return;
        }
        qCInfo(lcAutoReconnect, "the tunnel dropped");
        m_inCharge = true;
        Q_EMIT dropped();
        apply(m_policy.next(ReconnectPolicy::Event::Dropped));
        return;
    case State::Waiting:
    case State::Attempting:
    case State::Restarting:
        if (report == FacilityState::Connected) {
            if (m_state == State::Restarting)
                return; // the old tunnel, before its teardown went through
            cancelTimers();
            m_policy.reset();
            m_atOnceNext = false;
            qCInfo(lcAutoReconnect).noquote() << QStringLiteral("the tunnel is back after %1 attempt(s)").arg(m_attempts);
            moveTo(State::Up);
            Q_EMIT restored();
            return;
        }
        if (!down || m_state == State::Waiting)
            return;
        m_attemptTimer->stop();
        if (m_state == State::Restarting || std::exchange(m_atOnceNext, false)) {
            apply(m_policy.next(ReconnectPolicy::Event::NetworkChanged));
            return;
        }
        apply(m_policy.next(m_facility.lastFailureRefusedCredentials() ? ReconnectPolicy::Event::CredentialsRefused
                                                                       : ReconnectPolicy::Event::AttemptFailed));
        return;
    }
}

void AutoReconnect::apply(ReconnectPolicy::Decision decision)
{
    switch (decision.action) {
    case ReconnectPolicy::Action::Stop:
        stop(decision.reason);
        return;
    case ReconnectPolicy::Action::RefreshCredentialsThenRetry:
        m_refreshNext = true;
        schedule(decision.delay);
        return;
    case ReconnectPolicy::Action::Retry:
        schedule(decision.delay);
        return;
    }
}

void AutoReconnect::schedule(std::chrono::milliseconds delay)
{
    qCInfo(lcAutoReconnect).noquote() << QStringLiteral("next attempt in %1 ms").arg(delay.count());
    moveTo(State::Waiting);
    m_retryTimer->start(delay);
}

void AutoReconnect::stop(StopReason reason)
{
    cancelTimers();
    m_stopReason = reason;
    qCWarning(lcAutoReconnect).noquote()
        << QStringLiteral("stopped after %1 attempt(s), reason %2").arg(m_attempts).arg(static_cast<int>(reason));
    moveTo(State::Stopped);
    Q_EMIT stopped(reason);
}

QCoro::Task<void> AutoReconnect::attempt(bool refreshCredentials)
{
    const QPointer<AutoReconnect> self(this);
    const quint64 generation = m_generation;
    const auto moot = [&] { return !self || generation != m_generation || m_state != State::Attempting; };
    moveTo(State::Attempting);
    ++m_attempts;
    m_attemptTimer->start(kAttemptTimeout);
    if (refreshCredentials && m_service.server()) {
        qCWarning(lcAutoReconnect, "the server refused the credentials: fetching the catalogue for fresh ones");
        try {
            auto fetched = m_freshServer ? m_freshServer(m_service.server()->id)
                                         : []() -> QCoro::Task<std::optional<ServerModel>> { co_return std::nullopt; }();
            const std::optional<ServerModel> fresh = co_await std::move(fetched);
            if (moot())
                co_return;
            if (fresh) {
                const QString before = m_service.server()->serverAddress;
                m_service.setServer(*fresh);
                if (fresh->serverAddress != before) {
                    // The kill switch lets IKE and ESP through to the server it was put in place
                    // for: it moves with the server (never lifted on the way).
                    auto blocking = m_facility.blockInForce();
                    const bool blocked = co_await std::move(blocking);
                    if (moot())
                        co_return;
                    if (blocked) {
                        auto moved = m_facility.blockOutsideTunnel(fresh->serverAddress);
                        co_await std::move(moved);
                        if (moot())
                            co_return;
                    }
                }
            }
        } catch (const std::exception &error) {
            if (moot())
                co_return;
            // The next attempt goes with the credentials there are; refused again, it stops.
            qCWarning(lcAutoReconnect).noquote() << QStringLiteral("no fresh credentials: ") + errorText(error);
        }
    }
    std::optional<ReconnectPolicy::Event> failure;
    try {
        auto connecting = m_service.reconnect();
        co_await std::move(connecting);
    } catch (const VpnFacilityError &error) {
        if (!self)
            co_return;
        qCWarning(lcAutoReconnect).noquote() << QStringLiteral("attempt refused: ") + error.message();
        failure = error.kind() == VpnFacilityError::Kind::PermissionDenied ? ReconnectPolicy::Event::NotPermitted
                  : error.kind() == VpnFacilityError::Kind::Unavailable    ? ReconnectPolicy::Event::FacilityMissing
                                                                           : ReconnectPolicy::Event::AttemptFailed;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCWarning(lcAutoReconnect).noquote() << QStringLiteral("attempt failed: ") + errorText(error);
        failure = ReconnectPolicy::Event::AttemptFailed;
    }
    if (moot() || !failure)
        co_return;
    // The facility never started (no report will follow): decide here, and show the outcome.
    m_attemptTimer->stop();
    apply(m_policy.next(*failure));
    m_service.reapplyFacilityState();
}

void AutoReconnect::onAttemptTimeout()
{
    if (m_state != State::Attempting)
        return;
    qCWarning(lcAutoReconnect, "the attempt hangs: stopping it");
    m_background.start(restart());
}

void AutoReconnect::networkChanged()
{
    switch (m_state) {
    case State::Waiting:
        qCInfo(lcAutoReconnect, "network changed: trying now");
        m_retryTimer->stop();
        apply(m_policy.next(ReconnectPolicy::Event::NetworkChanged));
        return;
    case State::Attempting:
        // Not cut short: the change may be this attempt's own (its virtual address). Should it
        // fail, the next one goes at once.
        m_atOnceNext = true;
        return;
    case State::Up:
        if (m_upSince.isValid() && m_upSince.msecsTo(m_clock.now()) < kOwnChanges.count())
            return;
        // An SA that is up may survive the change (MOBIKE). One the server lost would be found
        // dead by the facility only after its retransmits; a probe finds it sooner.
        m_checkTimer->start(kSettleAfterChange);
        return;
    default:
        return;
    }
}

void AutoReconnect::resumed()
{
    qCInfo(lcAutoReconnect, "resumed from sleep");
    if (m_state == State::Up)
        m_background.start(checkTunnel(QStringLiteral("after sleep"), kQuickProbe));
    else if (m_state == State::Waiting || m_state == State::Attempting)
        networkChanged();
}

bool AutoReconnect::routeToServerExists(const QString &serverAddress)
{
    // A UDP socket's connect() sends nothing: it only asks the kernel for a route. A name (not
    // an address) is taken as reachable: resolving it could wait, and charon resolves it anyway.
    const QHostAddress address(serverAddress);
    if (address.isNull())
        return true;
    sockaddr_storage target = {};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&target);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(500);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&target);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(500);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(target.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool routed = ::connect(fd, reinterpret_cast<sockaddr *>(&target), length) == 0;
    ::close(fd);
    return routed;
}

QCoro::Task<void> AutoReconnect::checkTunnel(QString occasion, std::chrono::milliseconds patience)
{
    const QPointer<AutoReconnect> self(this);
    const quint64 generation = m_generation;
    if (m_service.server() && !m_routeCheck(m_service.server()->serverAddress)) {
        qCWarning(lcAutoReconnect).noquote() << QStringLiteral("no route to the server (") + occasion
                                                    + QStringLiteral("): the tunnel is left to the facility");
        co_return;
    }
    bool alive = false;
    try {
        auto current = m_facility.currentState();
        alive = co_await std::move(current) == FacilityState::Connected;
        if (alive && m_probe && self && generation == m_generation) {
            auto probed = m_probe(patience);
            alive = co_await std::move(probed);
        }
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcAutoReconnect).noquote() << QStringLiteral("the tunnel check failed: ") + errorText(error);
    }
    if (!self || generation != m_generation || m_state != State::Up)
        co_return;
    if (alive)
        qCInfo(lcAutoReconnect).noquote() << QStringLiteral("the tunnel is alive ") + occasion;
    else
        qCWarning(lcAutoReconnect).noquote() << QStringLiteral("the tunnel is dead ") + occasion;
    if (alive)
        co_return;
    if (m_probeRestarts >= kProbeRestartsTrusted) {
        qCWarning(lcAutoReconnect, "the probe failed after each new tunnel: no longer trusted, the tunnel is left up");
        co_return;
    }
    ++m_probeRestarts;
    m_inCharge = true;
    Q_EMIT dropped();
    auto restarting = restart();
    co_await std::move(restarting);
}

QCoro::Task<void> AutoReconnect::restart()
{
    // Straight to the facility: this is no Disconnect of the user's (no intent change, no event,
    // and the kill switch's block stays).
    const QPointer<AutoReconnect> self(this);
    const quint64 generation = m_generation;
    m_attemptTimer->stop();
    if (m_state != State::Attempting)
        moveTo(State::Restarting);
    m_service.reapplyFacilityState();
    // The facility's down report may start the next attempt before the calls below return:
    // from then on this task has nothing left to decide.
    const int attemptsBefore = m_attempts;
    const auto overtaken = [&] {
        return !self || generation != m_generation || m_attempts != attemptsBefore
               || (m_state != State::Attempting && m_state != State::Restarting);
    };
    try {
        // The tunnel is dead or the attempt hangs: no orderly goodbye to a server that is gone.
        auto stopping = m_facility.dropDeadTunnel();
        co_await std::move(stopping);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcAutoReconnect).noquote() << QStringLiteral("taking the tunnel down failed: ") + errorText(error);
    }
    if (overtaken())
        co_return;
    // Nothing was up to take down (no report follows): go on from here.
    auto current = m_facility.currentState();
    const FacilityState now = co_await std::move(current);
    if (overtaken())
        co_return;
    if (now == FacilityState::Disconnected || now == FacilityState::Error) {
        const bool atOnce = std::exchange(m_atOnceNext, false) || m_state == State::Restarting;
        apply(m_policy.next(atOnce ? ReconnectPolicy::Event::NetworkChanged : ReconnectPolicy::Event::AttemptFailed));
        m_service.reapplyFacilityState();
    }
}

} // namespace veln
