#pragma once

#include "platform/vpn_facility_error.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace veln {

// States the operating system's VPN facility reports, in this order (positions 0-4).
enum class FacilityState { Disconnected, Connecting, Connected, Disconnecting, Error };

// What the client hands the facility for one IKEv2 + EAP connection.
struct IkeEapConfig
{
    QString serverAddress;
    QString username;
    QString password;
    QString name = QStringLiteral("Veln VPN");
    QString sharedSecret; // always empty: the server authenticates with a certificate
};

// The system VPN facility (NetworkManager, or strongSwan's charon over VICI).
// connect() and disconnect() complete once the facility has taken the request; outcomes
// arrive only as stateChanged() reports. initialise() throws VpnFacilityError when the
// facility cannot be reached, with a message that says what to do about it.
class VpnFacility : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> initialise() = 0;
    virtual QCoro::Task<void> connect(IkeEapConfig config) = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    // Takes down a tunnel whose server is known to be gone (a probe found the tunnel dead, an
    // attempt hangs): the orderly goodbye would wait for an answer that never comes, while a
    // new tunnel could already be on its way. Completes, like disconnect(), once the facility
    // has taken the request.
    virtual QCoro::Task<void> dropDeadTunnel() { return disconnect(); }
    virtual QCoro::Task<FacilityState> currentState() = 0;

    // The kill switch. Keeps every packet from leaving the machine outside the tunnel, except
    // IKE and ESP to serverAddress, loopback and the directly attached networks, until
    // liftBlock(); it holds while connecting, reconnecting and after the tunnel drops, and it
    // outlives the app (never a reboot). Calling it again moves the exemption to another
    // server. Throws VpnFacilityError when the block cannot be put in place.
    virtual QCoro::Task<void> blockOutsideTunnel(QString serverAddress)
    {
        Q_UNUSED(serverAddress)
        throw VpnFacilityError(QStringLiteral("This VPN facility cannot block traffic outside the tunnel."));
        co_return;
    }
    // Removes the block, whoever put it there (this run or an earlier one); no block is fine.
    virtual QCoro::Task<void> liftBlock() { co_return; }
    // Whether this client's block is in force (possibly left by a run that crashed).
    virtual QCoro::Task<bool> blockInForce() { co_return false; }

    // Whether the last attempt that failed was refused for its credentials (the server said the
    // user name or password is wrong): trying again with the same ones cannot succeed.
    virtual bool lastFailureRefusedCredentials() const { return false; }
    // Whether the facility finds a tunnel whose server went away by itself (dead-peer
    // detection). One that does not keeps a tunnel to a restarted server up for hours, until
    // its next rekey: the client then checks the tunnel itself now and then.
    virtual bool detectsDeadPeers() const { return true; }
    // Whether the tunnel's last going down was asked for by someone (the desktop's own network
    // menu, nmcli), not a drop: no reason to bring it back.
    virtual bool lastDownAskedFor() const { return false; }

Q_SIGNALS:
    void stateChanged(veln::FacilityState state);
};

} // namespace veln
