#pragma once

class QCommandLineParser;

namespace veln::screenshot {

// --world: the whole application started as the host starts it, against an in-process
// development backend with a fresh profile, moved to --app's location (e.g. "/security-warning",
// which then shows the backend's IP information) and grabbed after --settle milliseconds, in a
// window of --width × --height.
int renderWorld(const QCommandLineParser &parser);

} // namespace veln::screenshot
