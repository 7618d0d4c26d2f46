#include "services/vpn_status.h"

namespace veln {

QString textOf(VPNStatus status)
{
    switch (status) {
    case VPNStatus::connected:
        return QStringLiteral("VPNStatus.connected");
    case VPNStatus::disconnected:
        return QStringLiteral("VPNStatus.disconnected");
    case VPNStatus::connecting:
        return QStringLiteral("VPNStatus.connecting");
    case VPNStatus::disconnecting:
        return QStringLiteral("VPNStatus.disconnecting");
    }
    return {};
}

} // namespace veln
