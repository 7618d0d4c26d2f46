#pragma once

#include "command_line/command_line_request.h"

#include <QString>
#include <QStringList>

namespace veln {

class Translator;

// The program's options: which of them turn a launch into a command, what a command line means,
// and the help text. Texts are in the translator's current language.
class CommandLineOptions
{
public:
    enum class Outcome {
        Window, // no command: open the window (or bring the running one forward)
        Help,
        Command,
        UsageError, // `error` says what is wrong
    };

    struct Parsed
    {
        Outcome outcome = Outcome::Window;
        CommandLineRequest request;
        QString error;
    };

    // Whether the arguments (the program's name first) name any option of the command line; a
    // launch without one opens the window, as it always has, whatever else it carries.
    static bool asksForCommand(const QStringList &arguments);
    // The arguments, the program's name first (Qt's own options already taken out).
    static Parsed parse(const QStringList &arguments, const Translator &translator);

    static QString helpText(const Translator &translator);
    // A usage error and the hint to the help, for standard error.
    static QString usageErrorText(const QString &error, const Translator &translator);
};

} // namespace veln
