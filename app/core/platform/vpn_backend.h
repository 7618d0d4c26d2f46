#pragma once

namespace veln {

// Which system facility runs the tunnel on Linux ("vpn.backend"): NetworkManager for a desktop
// user, charon's VICI socket for root or headless machines, or the first that is there.
enum class VpnBackend { Automatic, NetworkManager, Vici };

} // namespace veln
