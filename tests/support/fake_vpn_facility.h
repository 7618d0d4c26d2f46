#pragma once

#include "platform/vpn_facility.h"

#include <QList>
#include <QString>

#include <optional>

namespace veln::test {

// A scriptable VPN facility. Tests report states with report(), decide what the next calls
// answer with the fail* fields, and read back what the client asked for.
class FakeVpnFacility : public VpnFacility
{
    Q_OBJECT
public:
    using VpnFacility::VpnFacility;

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> connect(IkeEapConfig config) override;
    QCoro::Task<void> disconnect() override;
    // Behaves as disconnect(), counted apart: "drop dead" in calls, dropDeadCalls.
    QCoro::Task<void> dropDeadTunnel() override;
    QCoro::Task<FacilityState> currentState() override;
    QCoro::Task<void> blockOutsideTunnel(QString serverAddress) override;
    QCoro::Task<void> liftBlock() override;
    QCoro::Task<bool> blockInForce() override;

    // Emits stateChanged(state) and makes it the current state.
    void report(FacilityState state);

    // Set to make the next calls throw VpnFacilityError with this text.
    std::optional<QString> failInitialise;
    std::optional<QString> failConnect;
    std::optional<QString> failDisconnect;
    std::optional<QString> failCurrentState;
    // Makes failConnect and failDisconnect refusals by the system (permission denied).
    bool refuseAsNotPermitted = false;
    FacilityState current = FacilityState::Disconnected;
    // States reported from inside disconnect(), before it completes (a facility that is quick).
    // Left empty, disconnect() behaves as the real facilities do: from connecting or connected
    // it reports disconnecting and then waits (for the daemon's answer) a turn of the event
    // loop before it completes; disconnected is reported later, by the test.
    QList<FacilityState> reportDuringDisconnect;
    // Plays a daemon that answers on its own, for a world a person (or a screen reader) drives:
    // connect() reports connecting and, a moment later, connected; disconnect() ends in
    // disconnected. Off, the test reports every state itself.
    bool followThrough = false;

    // The kill switch's block as the system holds it: it outlives the client (a test that
    // "restarts" the app keeps the facility). Empty: no block; else the exempt server.
    std::optional<QString> block;
    std::optional<QString> failBlock;
    // Every connect, disconnect, block and lift in order: "connect A", "disconnect", "drop dead",
    // "block A", "lift".
    QStringList calls;

    int initialiseCalls = 0;
    int disconnectCalls = 0;
    int dropDeadCalls = 0;
    QList<IkeEapConfig> connectCalls;

private:
    QCoro::Task<void> takeDown();
};

} // namespace veln::test
