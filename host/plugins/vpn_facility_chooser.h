#pragma once

#include "platform/vpn_backend.h"
#include "platform/vpn_facility.h"

#include <functional>
#include <memory>

namespace veln {

struct AppConfig;

// Picks the facility that runs the tunnel from "vpn.backend". "auto": NetworkManager when it is
// on the system bus (a desktop user drives it through polkit), else charon's VICI socket when
// this process can open it (root, headless), else neither, with one message naming both.
// An explicit choice is taken as given; that facility's initialise() says what is missing.
class VpnFacilityChooser
{
public:
    enum class Choice { NetworkManager, Vici, None };

    // The probes run lazily, in this order, and only when the choice depends on them.
    static Choice choose(VpnBackend configured, const std::function<bool()> &networkManagerOnBus,
                         const std::function<bool()> &viciOpens);

    // True when a connection to charon's VICI socket succeeds (and is closed again) in a short wait.
    static bool viciOpens(const QString &socketPath);

    // The facility for this configuration; logs which one is in use and why.
    static std::unique_ptr<VpnFacility> create(const AppConfig &config);

    // The message of the "none" choice.
    static QString neitherMessage(const QString &viciSocket);
};

} // namespace veln
