#pragma once
// Where both NetworkManager benchmarks start (as an unprivileged user, in tests/e2e/nm-lab.sh):
// the facility as the app makes it for the lab, and the service on it with the lab's server.

#include "plugins/network_manager_vpn_facility.h"
#include "service_driver.h"
#include "support/network_manager_lab.h"

#include <cstdio>
#include <optional>

namespace veln::bench {

// The lab this process runs in, or none (said on stderr).
inline std::optional<test::NetworkManagerLab> networkManagerLab()
{
    std::optional<test::NetworkManagerLab> lab = test::NetworkManagerLab::fromEnvironment();
    if (!lab)
        std::fprintf(stderr, "run through bench/tunnel/run-nm.sh (needs the NetworkManager lab)\n");
    return lab;
}

struct NetworkManagerBench
{
    explicit NetworkManagerBench(const test::NetworkManagerLab &lab) : facility(options(lab)), driver(facility) { }

    NetworkManagerVpnFacility facility;
    ServiceDriver driver;

private:
    static NetworkManagerVpnFacility::Options options(const test::NetworkManagerLab &lab)
    {
        NetworkManagerVpnFacility::Options options;
        options.caCertificateFile = lab.caCertificate();
        return options;
    }
};

} // namespace veln::bench
