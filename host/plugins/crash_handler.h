#pragma once

#include <QString>

namespace veln {

// Writes a small report when the process crashes: on SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT (which also ends an uncaught C++ exception, whose type and text are kept first).
// The next start reads it (CrashReport) and sends it if crash reporting is on.
//
// The signal handler may only use async-signal-safe calls, since the crash may have struck
// inside malloc or with a lock held. Everything that needs memory is done at install():
// the report's path and its first lines (version, OS) are formatted into static buffers, an
// alternate signal stack is set up (a stack overflow leaves no stack to run on), and
// backtrace() is called once so that glibc loads libgcc_s, which otherwise happens (with
// malloc) on its first use. In the handler there is then only open(2), write(2), close(2),
// clock_gettime(2), backtrace() and backtrace_symbols_fd() (which writes the symbol names
// of exported functions without allocating), and sigaction/raise to end as the signal would.
class CrashHandler
{
public:
    // Installs the handlers; a report goes to `reportPath`. Idempotent: a later call only
    // changes the path. The previous handlers are run after a report is written.
    static void install(const QString &reportPath);
    // Whether install() has run in this process.
    static bool installed();
    // "crash-report.txt" beside the preferences file in `dataDirectory` (or the application
    // data folder when empty).
    static QString defaultReportPath(const QString &dataDirectory);
};

} // namespace veln
