#include "services/vpn_status.h"

namespace veln {

QString textOf(VpnStatus status)
{
    switch (status) {
    case VpnStatus::Connected:
        return QStringLiteral("VPNStatus.connected");
    case VpnStatus::Disconnected:
        return QStringLiteral("VPNStatus.disconnected");
    case VpnStatus::Connecting:
        return QStringLiteral("VPNStatus.connecting");
    case VpnStatus::Disconnecting:
        return QStringLiteral("VPNStatus.disconnecting");
    }
    return {};
}

} // namespace veln
