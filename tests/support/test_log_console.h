#pragma once

namespace veln {
class LogConsole;
}

namespace veln::test {

// The test process's log console, in the place the host's main gives the application's: made on
// first use and kept until the process ends. It is not Qt's message handler until something
// observes it (LogCapture, SecretLogWatch) or a test installs it, so the test library's own
// handler stays in charge otherwise.
LogConsole &testLogConsole();

} // namespace veln::test
