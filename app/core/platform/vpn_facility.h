#pragma once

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
    virtual QCoro::Task<FacilityState> currentState() = 0;

Q_SIGNALS:
    void stateChanged(veln::FacilityState state);
};

} // namespace veln
