#pragma once

#include "platform/vpn_facility.h"

namespace veln {

// Stands in when no VPN facility can be used: every request fails with the one message that
// says what is missing, so the app starts and tells why Connect cannot work.
class UnavailableVpnFacility : public VpnFacility
{
    Q_OBJECT
public:
    explicit UnavailableVpnFacility(QString why, QObject *parent = nullptr);

    QCoro::Task<void> initialise() override;
    QCoro::Task<void> connect(IkeEapConfig config) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<FacilityState> currentState() override;
    // No tunnel can come up here, so there is nothing to hold back for one: connect() says why.
    QCoro::Task<void> blockOutsideTunnel(QString) override { co_return; }

private:
    QString m_why;
};

} // namespace veln
