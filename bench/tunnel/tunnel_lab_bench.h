#pragma once
// Where both root-path benchmarks start (in tests/e2e/tunnel-lab.sh's namespaces, through
// run.sh): the lab, the VICI facility on the client's charon as the app makes it, and the
// service on it.

#include "plugins/vici_vpn_facility.h"
#include "service_driver.h"
#include "support/tunnel_lab.h"

#include <cstdio>
#include <optional>

namespace veln::bench {

// The lab this process runs beside, or none (said on stderr).
inline std::optional<test::TunnelLab> tunnelLab()
{
    std::optional<test::TunnelLab> lab = test::TunnelLab::fromEnvironment();
    if (!lab)
        std::fprintf(stderr, "run through bench/tunnel/run.sh (needs the namespace lab)\n");
    return lab;
}

struct TunnelLabBench
{
    explicit TunnelLabBench(const test::TunnelLab &lab)
        : facility({lab.clientVici(), lab.caCertificate(), 0, 30})
        , driver(facility)
    {
    }

    ViciVpnFacility facility;
    ServiceDriver driver;
};

} // namespace veln::bench
