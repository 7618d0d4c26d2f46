#pragma once

namespace veln {

// The process's application object and its policy: closing the main window quits, even while
// the tray icon is shown.
class Application
{
public:
    static int run(int argc, char *argv[]);
};

} // namespace veln
