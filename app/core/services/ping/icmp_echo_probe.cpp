#include "services/ping/icmp_echo_probe.h"

#include "utils/clock.h"
#include "utils/timer.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln {

namespace {

constexpr quint8 kEchoRequestV4 = 8;
constexpr quint8 kEchoReplyV4 = 0;
constexpr quint8 kEchoRequestV6 = 128;
constexpr quint8 kEchoReplyV6 = 129;
constexpr int kHeaderSize = 8;
constexpr int kTokenSize = 16;

qint64 elapsedNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

} // namespace

int IcmpEchoProbe::openEchoSocket(int family)
{
    return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    family == AF_INET6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
}

IcmpEchoProbe::IcmpEchoProbe(QHostAddress address, Clock &clock, std::chrono::milliseconds timeout, SocketOpener opener,
                             QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_clock(clock)
    , m_timeout(timeout)
    , m_opener(std::move(opener))
{
}

IcmpEchoProbe::~IcmpEchoProbe()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void IcmpEchoProbe::start()
{
    const bool v6 = m_address.protocol() == QAbstractSocket::IPv6Protocol && !m_address.toIPv4Address();
    const int family = v6 ? AF_INET6 : AF_INET;
    // Whatever fails below is reported from the event loop, so a caller never sees finished()
    // before start() has returned.
    auto failLater = [this] {
        QMetaObject::invokeMethod(
            this, [this] { finish(-1); }, Qt::QueuedConnection);
    };
    if (m_address.isNull()) {
        failLater();
        return;
    }
    m_fd = m_opener(family);
    if (m_fd < 0) {
        failLater();
        return;
    }

    sockaddr_storage target{};
    socklen_t targetSize = 0;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&target);
        in6->sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = m_address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        in6->sin6_scope_id = m_address.scopeId().toUInt();
        targetSize = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&target);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(m_address.toIPv4Address());
        targetSize = sizeof(sockaddr_in);
    }

    // Header (type, code, checksum, identifier, sequence) and a random token that a reply must
    // carry back: the kernel sets identifier and checksum for a datagram ICMP socket.
    m_sequence = quint16(QRandomGenerator::global()->bounded(1, 65536));
    m_token.resize(kTokenSize);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(m_token.data()), kTokenSize / 4);
    QByteArray packet(kHeaderSize, '\0');
    packet[0] = char(v6 ? kEchoRequestV6 : kEchoRequestV4);
    packet[6] = char(m_sequence >> 8);
    packet[7] = char(m_sequence & 0xff);
    packet += m_token;

    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &IcmpEchoProbe::readReplies);
    m_timer = m_clock.createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, [this] { finish(-1); });

    m_sentNs = elapsedNs();
    const ssize_t sent = ::sendto(m_fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&target), targetSize);
    if (sent != packet.size()) {
        failLater();
        return;
    }
    m_timer->start(m_timeout);
}

void IcmpEchoProbe::readReplies()
{
    const qint64 arrivedNs = elapsedNs();
    const bool v6 = m_address.protocol() == QAbstractSocket::IPv6Protocol && !m_address.toIPv4Address();
    char buffer[512];
    for (;;) {
        if (m_done)
            return;
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR)
                continue;
            // An ICMP error for our request (unreachable, ...): no round trip to report.
            finish(-1);
            return;
        }
        if (got < kHeaderSize + kTokenSize)
            continue;
        const auto *bytes = reinterpret_cast<const unsigned char *>(buffer);
        const quint16 sequence = quint16((bytes[6] << 8) | bytes[7]);
        if (bytes[0] != (v6 ? kEchoReplyV6 : kEchoReplyV4) || sequence != m_sequence
            || std::memcmp(buffer + kHeaderSize, m_token.constData(), kTokenSize) != 0)
            continue;
        const qint64 micros = (arrivedNs - m_sentNs) / 1000;
        finish(int(std::max<qint64>(1, (micros + 999) / 1000)));
        return;
    }
}

void IcmpEchoProbe::finish(int roundTripMs)
{
    if (m_done)
        return;
    m_done = true;
    if (m_timer)
        m_timer->stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT finished(roundTripMs);
}

} // namespace veln
