#include "services/vpn_status_broadcast.h"

namespace veln {

void VpnStatusBroadcast::add(VpnStatus status)
{
    if (!m_closed)
        Q_EMIT changed(status);
}

} // namespace veln
