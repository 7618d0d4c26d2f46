#pragma once

namespace veln {

struct AppConfig;
struct Platform;

// Sets the real platform facilities, in the host's fixed order. The tray icon is the main
// window's to set: a click on it brings that window forward.
void setUpPlatform(Platform &platform, const AppConfig &config);

} // namespace veln
