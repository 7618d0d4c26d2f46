#pragma once

#include "utils/stack_trace.h"

#include <QDateTime>
#include <QString>

namespace veln {

// One error as the crash-reporting service receives it: what failed, where, and when.
struct ErrorReport
{
    QString type;          // the failure's type: "veln::HttpError", or a signal name ("SIGSEGV")
    QString value;         // its text form
    QString reason;        // what the application was doing ("Failed to refresh session")
    StackTrace stackTrace; // where it arose; empty = the reporter takes the current stack
    QDateTime occurredAt;  // when it arose (UTC), not when it is reported
    bool fatal = false;    // the process ended because of it
    bool handled = true;   // caught by the application (false for crashes)
    QString mechanism = QStringLiteral("generic"); // how it was caught: generic, signalhandler, terminate
    int signal = 0;                                // POSIX signal number of a crash, 0 otherwise
    // The program and system it happened on; empty = this process's (a crash is reported by
    // the next start, which may run a newer version).
    QString appVersion;
    QString osName;
    QString osVersion;
    QString kernelVersion;
};

} // namespace veln
