#pragma once

#include "command_line/command_line_answer.h"
#include "command_line/command_line_request.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>

namespace veln {

class ProviderTree;
class Translator;

// Runs a command of the command line against the providers the window binds to, so that the
// window, the tray and the command line act on one state: in the running app when a copy runs,
// else in the command's own process without a window.
class CommandRunner
{
public:
    // How long --connect waits for the tunnel to be up (the connection controller gives up on
    // an attempt that hangs in connecting well before), and --disconnect for it to be down.
    static constexpr std::chrono::seconds kConnectWait{60};
    static constexpr std::chrono::seconds kDisconnectWait{30};
    // After the facility took the request: how long a status that has not moved yet may stay
    // at disconnected before the attempt counts as refused.
    static constexpr std::chrono::seconds kFirstReportWait{5};

    // Never throws: every outcome is an answer, in `translator`'s language. A tree that goes
    // away meanwhile (the app quits) answers a failure.
    static QCoro::Task<CommandLineAnswer> run(QPointer<ProviderTree> tree, CommandLineRequest request,
                                              QPointer<const Translator> translator);
};

} // namespace veln
