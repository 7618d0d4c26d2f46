#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace veln {

class PreferencesService;
class VpnFacility;

// "Block traffic outside the VPN". From Connect until a deliberate end (Disconnect, sign-out,
// account deletion) nothing may leave the machine outside the tunnel: the facility's block is
// asked for on Connect (beside the tunnel, which may not count as connected before the block is
// confirmed) and stays through connecting, a drop and a change of server (the exemption moves
// with the server). Quitting leaves it with the tunnel; a start
// after a crash finds it and keeps it when the user still wants the tunnel, else lifts it.
//
// State: blocking() is whether this client's block is in force as far as this run knows.
class KillSwitch : public QObject
{
    Q_OBJECT
public:
    KillSwitch(PreferencesService &preferences, VpnFacility &facility);

    bool isEnabled() const;
    bool blocking() const { return m_blocking; }
    bool tunnelWanted() const;

    // Connect was pressed for serverAddress: the tunnel is wanted from now on and, when the
    // setting is on, traffic outside it is blocked. Throws VpnFacilityError when the block cannot
    // be put in place; the tunnel is then not wanted (the caller does not connect).
    QCoro::Task<void> engage(QString serverAddress);
    // A deliberate end: the tunnel is no longer wanted and the block goes, at once.
    QCoro::Task<void> release();
    // The setting, stored. Turned off it lifts the block; turned on while the tunnel is wanted it
    // blocks with serverAddress exempt (a failure is logged: the setting stays as asked).
    QCoro::Task<void> setEnabled(bool on, QString serverAddress);
    // At start, after the facility is initialised: true when a block left by an earlier run is in
    // force and the user still wants the tunnel (it stays, and the caller connects again); a block
    // nobody wants any more is lifted. Never throws.
    QCoro::Task<bool> recover();

Q_SIGNALS:
    void blockingChanged();
    void enabledChanged();

private:
    void setBlocking(bool on);
    // Until the preferences store holds change mark (or a short while has passed).
    QCoro::Task<void> wantedStored(quint64 mark);

    PreferencesService &m_preferences;
    VpnFacility &m_facility;
    bool m_blocking = false;
};

} // namespace veln
