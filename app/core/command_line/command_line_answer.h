#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace veln {

// What a command printed and how it ended. The process that ran it hands it back over the
// single-instance socket, and the process the user started prints it and exits with its code.
struct CommandLineAnswer
{
    // The process's exit status, as the manual page documents it.
    enum ExitCode {
        Ok = 0,
        Failure = 1,
        Usage = 2,
        NotSignedIn = 3,
    };

    int exitCode = Ok;
    QString output; // standard output, each line ending in a line break
    QString errors; // standard error, likewise

    static CommandLineAnswer ok(QString output) { return {Ok, std::move(output), {}}; }
    static CommandLineAnswer failure(int code, QString errors) { return {code, {}, std::move(errors)}; }

    // One line of JSON, without the line break.
    QByteArray toJson() const;
    static std::optional<CommandLineAnswer> fromJson(const QByteArray &line);

    bool operator==(const CommandLineAnswer &) const = default;
};

} // namespace veln
