#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace veln {

// One command of the command line, as the process that runs it receives it: from its own
// arguments (no copy running) or as a line on the single-instance socket (a copy running).
struct CommandLineRequest
{
    enum class Action {
        Status,
        Connect,
        Disconnect,
        Servers,
    };

    Action action = Action::Status;
    // Machine-readable output (status and servers).
    bool json = false;
    // For connect: a server's id or name; empty = the chosen one.
    QString server;

    // One line of JSON, without the line break: {"command":"connect","json":false,"server":"..."}.
    QByteArray toJson() const;
    // Nothing when the line is not a request this version knows.
    static std::optional<CommandLineRequest> fromJson(const QByteArray &line);

    static QString nameOf(Action action);

    bool operator==(const CommandLineRequest &) const = default;
};

} // namespace veln
