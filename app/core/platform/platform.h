#pragma once

#include "platform/analytics_backend.h"
#include "platform/google_sign_in.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/share_sheet.h"
#include "platform/tray_icon.h"
#include "platform/url_opener.h"
#include "platform/version_source.h"
#include "platform/vpn_facility.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace veln {

class FacilityMissingError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The platform facilities the client runs on: the real ones, which the host sets, or fakes in
// tests. The client never learns which implementation it got. A facility left empty is one
// this run does without; those marked below are needed to start.
struct Platform
{
    // First, so that it goes last: the analytics backend keeps the installation's id in it.
    std::unique_ptr<KeyValueStore> preferences;  // needed
    std::unique_ptr<AnalyticsBackend> analytics; // needed
    std::unique_ptr<SecureStore> secureStore;    // needed
    std::unique_ptr<VpnFacility> vpnFacility;    // needed
    std::unique_ptr<TrayIcon> trayIcon;          // needed
    std::unique_ptr<GoogleSignIn> googleSignIn;
    std::unique_ptr<AppVersion> appVersion;
    std::unique_ptr<VersionSource> versionSource;
    std::unique_ptr<ShareSheet> shareSheet;
    std::unique_ptr<UrlOpener> urlOpener;
};

// The facility in `slot`; throws when the host (or the test) set none.
template<typename T>
T &required(const std::unique_ptr<T> &slot, const char *name)
{
    if (!slot)
        throw FacilityMissingError(std::string("no platform facility set for ") + name);
    return *slot;
}

} // namespace veln
