#pragma once

namespace veln {

class PluginRegistry;
struct AppConfig;

// Registers the real platform facilities, in the host's fixed order, by role.
void registerPlatformPlugins(PluginRegistry &plugins, const AppConfig &config);

} // namespace veln
