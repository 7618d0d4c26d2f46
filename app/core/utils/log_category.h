#pragma once

#include "utils/log_console.h"

#include <QLoggingCategory>

// Defines the logging category of one area of the client (a class or a folder): a function
// `name()` that returns the category "veln.<tag in lower case>", enabled from the info level up
// (debug lines appear once a rule asks for them), whose lines the console shows as "<tag>: <message>".
// Use it in the area's .cpp (inside an unnamed namespace when only that file logs there), and
// log with qCDebug / qCInfo / qCWarning / qCCritical:
//
//     VELN_LOGGING_CATEGORY(lcVpnService, "VpnService")
//     qCInfo(lcVpnService) << "connected";                 // VpnService: connected
//
// A user picks lines with QT_LOGGING_RULES as for any Qt category
// ("veln.*.debug=true", "veln.vpnservice=false").
#define VELN_LOGGING_CATEGORY(name, tag) \
    const QLoggingCategory &name() \
    { \
        static const QLoggingCategory category(::veln::LogConsole::registerArea(tag), QtInfoMsg); \
        return category; \
    }

namespace veln {

// The area without a tag ("veln"): its lines carry no prefix. For the few messages that stand
// for the whole program (a start-up that failed).
Q_DECLARE_LOGGING_CATEGORY(lcVeln)

} // namespace veln
