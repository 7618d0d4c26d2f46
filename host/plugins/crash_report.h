#pragma once

#include "platform/error_report.h"

#include <QByteArray>
#include <optional>

namespace veln {

// Reads what CrashHandler wrote when the process crashed, as an error report: the signal (or
// the uncaught exception) as the failure, the frames with their exported symbol names
// (demangled; module file names without their folders), the version and OS of the crashed
// process, and the time of the crash.
class CrashReport
{
public:
    // Nothing when the text is not a crash report.
    static std::optional<ErrorReport> parse(const QByteArray &text);
};

} // namespace veln
