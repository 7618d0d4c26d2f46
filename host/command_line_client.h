#pragma once

#include "command_line/command_line_answer.h"
#include "command_line/command_line_request.h"

#include <QCoroTask>
#include <QPointer>

namespace veln {

class Engine;
class Translator;

// The program started with a command (veln-vpn --status, ...): it reads the saved language,
// parses the options, hands the command to the running copy over the single-instance socket
// and prints its answer, or, with no copy running, runs it itself on the client without a
// window, and exits with the command's code. The tunnel it brings up stays up after it exits,
// as it does when the window closes.
class CommandLineClient
{
public:
    // Whether these arguments make the launch a command rather than the window.
    static bool isCommand(int argc, char *argv[]);
    static int run(int argc, char *argv[]);

    // The running copy's side: the command against the window's client, once it has started.
    static QCoro::Task<CommandLineAnswer> answerInWindow(QPointer<Engine> engine, QPointer<const Translator> translator,
                                                         CommandLineRequest request);
};

} // namespace veln
