#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The client's connection status. In QML: VpnStatus.Connected, ... (QML reads enumeration
// values only when they begin with a capital).
namespace VpnStatusType {
Q_NAMESPACE
QML_NAMED_ELEMENT(VpnStatus)

// In declaration order; a facility error maps to disconnected.
enum class VpnStatus {
    Connected,
    Disconnected,
    Connecting,
    Disconnecting,
};
Q_ENUM_NS(VpnStatus)

} // namespace VpnStatusType

using VpnStatus = VpnStatusType::VpnStatus;

// "VPNStatus.connected", ...
QString textOf(VpnStatus status);

} // namespace veln
