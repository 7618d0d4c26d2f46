#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The client's connection status. In QML: VPNStatus.Connected, ... (QML reads enumeration
// values only when they begin with a capital; C++ keeps the lower-case names).
namespace VPNStatusType {
Q_NAMESPACE
QML_NAMED_ELEMENT(VPNStatus)

// In declaration order; a facility error maps to disconnected.
enum class VPNStatus {
    connected,
    disconnected,
    connecting,
    disconnecting,
    Connected = connected,
    Disconnected = disconnected,
    Connecting = connecting,
    Disconnecting = disconnecting,
};
Q_ENUM_NS(VPNStatus)

} // namespace VPNStatusType

using VPNStatus = VPNStatusType::VPNStatus;

// "VPNStatus.connected", ...
QString textOf(VPNStatus status);

} // namespace veln
