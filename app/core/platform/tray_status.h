#pragma once

namespace veln {

// What the tray icon shows: the tunnel is up, or it is not (connecting and disconnecting
// included). The tooltip names the exact status.
enum class TrayStatus { Connected, Disconnected };

} // namespace veln
