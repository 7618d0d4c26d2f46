#pragma once

#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace veln {

class Clock;

class Timer;

// One ICMP echo round trip to one address, measured without privileges: an ICMP datagram
// socket (Linux lets a process open one when its group is in net.ipv4.ping_group_range; the
// kernel fills in the identifier and checksum and hands back only replies to this socket).
// The socket is non-blocking and read through a QSocketNotifier, so the GUI thread never waits.
// finished() comes exactly once, on the event loop, never from start() itself: the round trip
// in whole milliseconds (a reply within the first millisecond counts as 1), or -1 when nothing
// can be said (no permission for the socket, the send failed, an error came back, or no reply
// within the time-out). Destroying the probe cancels it.
class IcmpEchoProbe : public QObject
{
    Q_OBJECT
public:
    // Opens a non-blocking ICMP echo socket of `family` (AF_INET or AF_INET6), or returns -1 and
    // leaves errno set. Tests put a failing one in its place.
    using SocketOpener = std::function<int(int family)>;
    static int openEchoSocket(int family);

    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    // `clock` counts the time-out.
    IcmpEchoProbe(QHostAddress address, Clock &clock, std::chrono::milliseconds timeout = kDefaultTimeout,
                  SocketOpener opener = openEchoSocket, QObject *parent = nullptr);
    ~IcmpEchoProbe() override;

    void start();

Q_SIGNALS:
    void finished(int roundTripMs);

private:
    void readReplies();
    void finish(int roundTripMs);

    QHostAddress m_address;
    Clock &m_clock;
    std::chrono::milliseconds m_timeout;
    SocketOpener m_opener;
    int m_fd = -1;
    quint16 m_sequence = 0;
    QByteArray m_token;
    qint64 m_sentNs = 0;
    bool m_done = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<Timer> m_timer;
};

} // namespace veln
