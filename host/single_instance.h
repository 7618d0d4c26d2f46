#pragma once

#include "command_line/command_line_answer.h"
#include "command_line/command_line_request.h"
#include "utils/background_tasks.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLocalSocket;

namespace veln {

class Translator;

// Keeps Veln VPN to one running copy per user session. The first launch listens on a local socket
// in the user's runtime folder ($XDG_RUNTIME_DIR); a later launch finds it there, asks it to come
// forward and ends, so there is only ever one window and one tray icon. A copy that died without
// cleaning up leaves a socket nobody answers on, and the next launch takes its place.
//
// The same socket carries the command line's commands to the running copy, so that window,
// tray and command line act on one state: the command goes as one line of JSON
// (CommandLineRequest) and its answer comes back as one (CommandLineAnswer). Each end checks
// that the other is a process of the same user (SO_PEERCRED), beyond the socket's own
// permissions.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHandOverWait{2000};
    static inline const QByteArray kActivateMessage = QByteArrayLiteral("activate");

    // `name` tells instances of different users or test runs apart; the folder defaults to the
    // runtime folder. `translator` gives the texts of the answers it makes itself.
    explicit SingleInstance(const Translator &translator, QString name = QStringLiteral("veln-vpn"),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one copy (it now listens); false when another copy took the
    // hand-over (and was asked to show its window) — the caller then exits.
    bool claim();

    // Sends a command to the running copy and waits for its answer; nothing when no copy
    // runs (the caller then runs the command itself).
    std::optional<CommandLineAnswer> sendCommand(const CommandLineRequest &request);

    // What the running copy does with a command that arrives; without one it answers a failure.
    using CommandHandler = std::function<QCoro::Task<CommandLineAnswer>(CommandLineRequest)>;
    void setCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }

    QString socketPath() const { return m_socketPath; }

    // Whether the process at the other end of a connected local socket runs as this user.
    static bool peerIsThisUser(qintptr socketDescriptor);

Q_SIGNALS:
    // Another launch asked this copy to show itself; `activationToken` is its desktop start-up
    // token (XDG activation / startup notification), empty when it had none.
    void activationRequested(const QByteArray &activationToken);

private:
    bool handOver();
    void onNewConnection();
    QCoro::Task<void> answer(QPointer<QLocalSocket> socket, CommandLineRequest request);

    QString m_socketPath;
    QString m_lockPath;
    QLocalServer m_server;
    CommandHandler m_commandHandler;
    const Translator &m_translator;
    BackgroundTasks m_commands;
};

} // namespace veln
