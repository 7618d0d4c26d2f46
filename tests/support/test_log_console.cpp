#include "support/test_log_console.h"

#include "utils/log_console.h"

namespace veln::test {

LogConsole &testLogConsole()
{
    // The test binaries have no main of their own (QTEST_MAIN), so this stands in for it.
    static LogConsole console;
    return console;
}

} // namespace veln::test
