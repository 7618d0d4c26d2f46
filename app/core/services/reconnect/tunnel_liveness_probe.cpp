#include "services/reconnect/tunnel_liveness_probe.h"

#include "services/auth/completion.h"

#include <QTcpSocket>
#include <QTimer>

namespace veln {

namespace {

// One probe: its connections and timers live in context, so that none of them outlives it.
struct Round
{
    QObject context;
    Completion outcome;
    bool concluded = false;
    bool answered = false;
};

// The first verdict wins. The waiting coroutine resumes from the event loop, not from inside
// the signal of a socket or timer that it is about to destroy.
void conclude(const std::shared_ptr<Round> &round, bool answered)
{
    if (round->concluded)
        return;
    round->concluded = true;
    round->answered = answered;
    QMetaObject::invokeMethod(
        &round->outcome, [round] { round->outcome.finish(nullptr); }, Qt::QueuedConnection);
}

} // namespace

TunnelLivenessProbe::TunnelLivenessProbe(QString host, quint16 port)
    : m_target(std::make_shared<Target>(Target{std::move(host), port, {}}))
{
}

TunnelLivenessProbe TunnelLivenessProbe::forUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return TunnelLivenessProbe(QString(), 0);
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    return TunnelLivenessProbe(url.host(), quint16(url.port(defaultPort)));
}

QCoro::Task<bool> TunnelLivenessProbe::answers(std::chrono::milliseconds patience) const
{
    const std::shared_ptr<Target> target = m_target;
    if (target->host.isEmpty() || target->port == 0)
        co_return true;
    const auto round = std::make_shared<Round>();
    const std::weak_ptr<Round> weakRound = round;

    const auto connectOnce = [target, weakRound] {
        const std::shared_ptr<Round> live = weakRound.lock();
        if (!live || live->concluded)
            return;
        auto *socket = new QTcpSocket(&live->context);
        QObject::connect(socket, &QTcpSocket::connected, &live->context, [target, weakRound, socket] {
            target->known = socket->peerAddress();
            if (const std::shared_ptr<Round> round = weakRound.lock())
                conclude(round, true);
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &live->context,
                         [weakRound](QAbstractSocket::SocketError error) {
                             // A refusal or a reset came back from the host: the tunnel carries
                             // traffic. Anything else (no route, the look-up failing) is no answer.
                             if (error != QAbstractSocket::ConnectionRefusedError
                                 && error != QAbstractSocket::RemoteHostClosedError)
                                 return;
                             if (const std::shared_ptr<Round> round = weakRound.lock())
                                 conclude(round, true);
                         });
        if (target->known.isNull())
            socket->connectToHost(target->host, target->port);
        else
            socket->connectToHost(target->known, target->port);
    };

    auto *deadline = new QTimer(&round->context);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline, &QTimer::timeout, &round->context, [weakRound] {
        if (const std::shared_ptr<Round> round = weakRound.lock())
            conclude(round, false);
    });
    auto *stagger = new QTimer(&round->context);
    QObject::connect(stagger, &QTimer::timeout, &round->context, connectOnce);
    deadline->start(patience);
    stagger->start(patience / 3);
    connectOnce();

    auto outcome = round->outcome.wait();
    co_await std::move(outcome);
    if (!round->answered)
        target->known.clear();
    co_return round->answered;
}

} // namespace veln
