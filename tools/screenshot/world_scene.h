#pragma once

class QCommandLineParser;

namespace veln::screenshot {

// --world: the whole application started as the host starts it, against an in-process
// development backend with a fresh profile, moved to --app's location (e.g. "/security-warning",
// which then shows the backend's IP information) and grabbed after --settle milliseconds, in a
// window of --width × --height. With --signed-in the world signs in first through its backend
// (as the sign-in screens do), so that the signed-in area ("/main/servers") can be shown; each
// --press NAME then clicks the item of that object name (--press tabBarItem_account: the account),
// and --keys TEXT types into what has the keyboard then.
int renderWorld(const QCommandLineParser &parser);

} // namespace veln::screenshot
