#pragma once

class QQmlEngine;

namespace veln {

struct AppConfig;
struct Platform;

// Sets the real platform facilities, in the host's fixed order. The tray icon is the main
// window's to set: a click on it brings that window forward.
// `qmlEngine`: the interface's engine, where the in-window share sheet finds the router.
void setUpPlatform(Platform &platform, const AppConfig &config, QQmlEngine *qmlEngine);

} // namespace veln
