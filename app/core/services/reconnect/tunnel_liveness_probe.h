#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace veln {

// Whether the tunnel carries traffic both ways. With the tunnel up every route goes through it
// (and with the kill switch nothing goes around it), so an answer from a host out there came
// through the tunnel: TCP connections to that host, and any answer counts, the handshake's or a
// refusal. Only the first packet's round trip is asked for (no name look-up once the host's
// address is known, no TLS, no HTTP), so a live tunnel answers within its round-trip time and a
// dead one is found when the patience runs out. A new connection starts every third of the
// patience: one lost packet does not make a live tunnel dead.
//
// Copies share the address they learnt.
class TunnelLivenessProbe
{
public:
    TunnelLivenessProbe(QString host, quint16 port);
    // The host and port of url (443 for https, 80 for http, else the URL's own).
    static TunnelLivenessProbe forUrl(const QUrl &url);

    // True when an answer came within patience. With no host there is nothing to ask: no verdict
    // against the tunnel (true).
    QCoro::Task<bool> answers(std::chrono::milliseconds patience) const;

private:
    struct Target
    {
        QString host;
        quint16 port = 0;
        // The address the host last answered from: the next probe needs no name look-up (which
        // through a dead tunnel waits for the resolver's own time-out). Forgotten when nothing
        // answered, in case the host has moved.
        QHostAddress known;
    };
    std::shared_ptr<Target> m_target;
};

} // namespace veln
