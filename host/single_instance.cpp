#include "single_instance.h"

#include "i18n/translator.h"
#include "utils/log_category.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcSingleInstance, "SingleInstance")

// The start-up token a desktop hands a launched program, to be passed on to the window that
// actually appears (Wayland's XDG activation, X11 startup notification).
QByteArray ownActivationToken()
{
    if (qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        return qgetenv("XDG_ACTIVATION_TOKEN");
    return qgetenv("DESKTOP_STARTUP_ID");
}

// A command waits for its answer as long as the longest command may take (a connection that
// has to come up), with room to spare.
constexpr std::chrono::milliseconds kAnswerWait{120000};
// No request line of this version is longer.
constexpr qint64 kRequestLimit = 4096;

} // namespace

bool SingleInstance::peerIsThisUser(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

SingleInstance::SingleInstance(const Translator &translator, QString name, QObject *parent)
    : QObject(parent)
    , m_translator(translator)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    m_socketPath = QDir(folder).filePath(name + QStringLiteral(".socket"));
    m_lockPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    // Only this user may talk to the running copy.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    // Two launches at the same moment must not both decide that they are first: the look and the
    // listen happen under a lock file (stale locks of dead processes are broken by QLockFile).
    QLockFile lock(m_lockPath);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(int(kHandOverWait.count()))) {
        qCWarning(lcSingleInstance).noquote() << QStringLiteral("cannot lock %1; starting anyway").arg(m_lockPath);
        return true;
    }
    if (handOver())
        return false;
    // Nobody answered: a socket file left by a copy that died is in the way.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath)) {
        qCWarning(lcSingleInstance).noquote()
            << QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_server.errorString());
        return true;
    }
    return true;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(kHandOverWait.count())))
        return false;
    socket.write(kActivateMessage + ' ' + ownActivationToken() + '\n');
    if (!socket.waitForBytesWritten(int(kHandOverWait.count())))
        return false;
    // The running copy closes the connection once it has read the request.
    socket.waitForDisconnected(int(kHandOverWait.count()));
    return true;
}

std::optional<CommandLineAnswer> SingleInstance::sendCommand(const CommandLineRequest &request)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(kHandOverWait.count())))
        return std::nullopt;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcSingleInstance).noquote()
            << QStringLiteral("%1 belongs to another user; not sending the command").arg(m_socketPath);
        return std::nullopt;
    }
    socket.write(request.toJson() + '\n');
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(kAnswerWait.count())))
            break;
        line += socket.readAll();
    }
    if (const std::optional<CommandLineAnswer> answer = CommandLineAnswer::fromJson(line.trimmed()))
        return answer;
    // The running copy ended (or is of a version without commands) before it answered.
    return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                      m_translator.translate(QStringLiteral("cli_app_closed")) + QLatin1Char('\n'));
}

QCoro::Task<void> SingleInstance::answer(QPointer<QLocalSocket> socket, CommandLineRequest request)
{
    const QPointer<SingleInstance> self(this);
    CommandLineAnswer reply = CommandLineAnswer::failure(CommandLineAnswer::Failure, QString());
    if (m_commandHandler) {
        auto answered = m_commandHandler(std::move(request));
        reply = co_await std::move(answered);
    }
    if (!self || !socket)
        co_return;
    socket->write(reply.toJson() + '\n');
    socket->disconnectFromServer();
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket file is the user's alone; a process of another user (root, say) that
        // reaches it all the same is not served.
        if (!peerIsThisUser(socket->socketDescriptor())) {
            qCWarning(lcSingleInstance, "a process of another user connected; closed");
            socket->disconnectFromServer();
            continue;
        }
        const QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded)
                return;
            if (!guarded->canReadLine()) {
                if (guarded->bytesAvailable() > kRequestLimit)
                    guarded->disconnectFromServer();
                return;
            }
            const QByteArray line = guarded->readLine(kRequestLimit).trimmed();
            // One request per connection.
            QObject::disconnect(guarded, &QLocalSocket::readyRead, this, nullptr);
            if (line.startsWith('{')) {
                const std::optional<CommandLineRequest> request = CommandLineRequest::fromJson(line);
                if (!request) {
                    guarded->write(
                        CommandLineAnswer::failure(CommandLineAnswer::Usage,
                                                   m_translator.translate(QStringLiteral("cli_unknown_request"))
                                                       + QLatin1Char('\n'))
                            .toJson()
                        + '\n');
                    guarded->disconnectFromServer();
                    return;
                }
                m_commands.start(answer(guarded, *request));
                return;
            }
            guarded->disconnectFromServer();
            if (line != kActivateMessage && !line.startsWith(kActivateMessage + ' '))
                return;
            Q_EMIT activationRequested(line.mid(kActivateMessage.size()).trimmed());
        });
    }
}

} // namespace veln
