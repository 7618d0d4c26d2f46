#pragma once

#include <QMetaType>
#include <QString>

namespace veln {

// The client's connection status, in declaration order. A facility error maps to disconnected.
enum class VPNStatus { connected, disconnected, connecting, disconnecting };

// "VPNStatus.connected", ...
QString textOf(VPNStatus status);

} // namespace veln

Q_DECLARE_METATYPE(veln::VPNStatus)
