#include "single_instance.h"

#include "utils/log_category.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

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

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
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
        qCWarning(lcSingleInstance).noquote() << QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_server.errorString());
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

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded || !guarded->canReadLine())
                return;
            const QByteArray line = guarded->readLine(4096).trimmed();
            guarded->disconnectFromServer();
            if (line != kActivateMessage && !line.startsWith(kActivateMessage + ' '))
                return;
            Q_EMIT activationRequested(line.mid(kActivateMessage.size()).trimmed());
        });
    }
}

} // namespace veln
