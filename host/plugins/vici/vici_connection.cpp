#include "plugins/vici/vici_connection.h"

#include <QCoroLocalSocket>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/socket.h>

namespace veln {

namespace {

QString advice(QLocalSocket::LocalSocketError error, const QString &path)
{
    switch (error) {
    case QLocalSocket::SocketAccessError:
        return QStringLiteral("You may not open the VPN service's socket %1. Ask an administrator to give your "
                              "user access to it (for example: set charon.group in strongswan.conf to a group "
                              "you belong to, so charon hands that group its socket, and restart strongSwan).")
            .arg(path);
    case QLocalSocket::ServerNotFoundError:
    case QLocalSocket::ConnectionRefusedError:
        return QStringLiteral("The VPN service (strongSwan's charon) is not running: nothing answers on %1. "
                              "Start it (for example 'systemctl start strongswan' or '/usr/lib/ipsec/charon'), "
                              "or set vpn.viciSocket to the socket your charon uses.")
            .arg(path);
    default:
        return QStringLiteral("Cannot open the VPN service's socket %1. Check that strongSwan's charon is running "
                              "with its vici plug-in and that vpn.viciSocket names its socket.")
            .arg(path);
    }
}

} // namespace

ViciConnection::ViciConnection(QObject *parent) : QObject(parent), m_socket(new QLocalSocket(this))
{
    QObject::connect(m_socket, &QLocalSocket::readyRead, this, &ViciConnection::onReadyRead);
    QObject::connect(m_socket, &QLocalSocket::disconnected, this,
                     [this] { fail(QStringLiteral("charon closed the VICI connection on %1").arg(m_socketPath)); });
}

ViciConnection::~ViciConnection()
{
    // Waiters still suspended here mostly belong to owners that are being destroyed with us:
    // resumed now, their continuations would run on half-destroyed objects; never resumed, their
    // frames (and whatever they hold) would be lost. They are resumed with the failure on the
    // next turn of the event loop, when that destruction has completed and their guards see it.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    const QString reason = QStringLiteral("VICI connection closed");
    for (const auto &pending : std::exchange(m_queue, {})) {
        pending->failure = reason;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending] { complete(pending); }, Qt::QueuedConnection);
    }
}

QCoro::Task<void> ViciConnection::open(QString socketPath)
{
    if (socketPath.startsWith(QLatin1String("unix://")))
        socketPath = socketPath.mid(7);
    m_socketPath = socketPath;
    m_failed = false;
    m_reader = {};
    QPointer<ViciConnection> self(this);
    // A missing or refused socket fails inside connectToServer(); only a busy listener leaves
    // the socket connecting, and only then is there anything to wait for.
    m_socket->connectToServer(socketPath, QIODevice::ReadWrite);
    bool connected = m_socket->state() == QLocalSocket::ConnectedState;
    if (m_socket->state() == QLocalSocket::ConnectingState) {
        connected = co_await qCoro(m_socket).waitForConnected(std::chrono::milliseconds(5000));
        if (!self)
            co_return;
    }
    if (!connected) {
        const auto error = m_socket->error();
        const QString detail = m_socket->errorString();
        m_socket->abort();
        QString text = advice(error, socketPath);
        if (error != QLocalSocket::SocketAccessError && QFileInfo::exists(socketPath)
            && !QFileInfo(socketPath).isWritable())
            text = advice(QLocalSocket::SocketAccessError, socketPath);
        throw ViciConnectionError(text + QStringLiteral(" (") + detail + QStringLiteral(")"));
    }
}

bool ViciConnection::isOpen() const
{
    return m_socket->state() == QLocalSocket::ConnectedState && !m_failed;
}

void ViciConnection::close()
{
    fail(QStringLiteral("VICI connection closed"));
    m_socket->abort();
}

void ViciConnection::drain()
{
    if (!isOpen())
        return;
    m_socket->waitForReadyRead(0); // a poll, never a wait: pulls what the kernel already holds
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void ViciConnection::Answer::await_resume() const
{
    if (!pending->failure.isEmpty())
        throw ViciConnectionError(pending->failure);
}

std::shared_ptr<ViciConnection::Pending> ViciConnection::enqueue(const ViciPacket &packet, QByteArray collectEvent)
{
    auto pending = std::make_shared<Pending>();
    pending->segment = packet.encode();
    pending->collectEvent = std::move(collectEvent);
    if (m_failed || m_socket->state() != QLocalSocket::ConnectedState) {
        pending->failure = QStringLiteral("no VICI connection to %1").arg(m_socketPath);
        pending->done = true;
        return pending;
    }
    m_queue.push_back(pending);
    sendNext();
    return pending;
}

void ViciConnection::sendNext()
{
    if (m_inFlight || m_queue.empty())
        return;
    m_inFlight = true;
    m_socket->write(m_queue.front()->segment);
    m_socket->flush(); // out now rather than on the next loop turn: initiate latency counts
}

void ViciConnection::complete(const std::shared_ptr<Pending> &pending)
{
    pending->done = true;
    if (auto waiter = std::exchange(pending->waiter, nullptr))
        waiter.resume();
}

QCoro::Task<ViciMessage> ViciConnection::request(const char *command, ViciMessage arguments)
{
    auto pending = enqueue(ViciPacket{ViciPacket::CommandRequest, command, std::move(arguments)});
    Answer answer{pending};
    co_await answer;
    if (pending->answer.type == ViciPacket::CommandUnknown)
        throw ViciConnectionError(QStringLiteral("charon does not know the VICI command ") + QString::fromUtf8(command));
    co_return pending->answer.message;
}

QCoro::Task<QList<ViciMessage>> ViciConnection::streamedRequest(const char *command, const char *event,
                                                                ViciMessage arguments)
{
    // Queued back to back, so nothing else runs on this connection between the three.
    auto subscribe = enqueue(ViciPacket{ViciPacket::EventRegister, event, {}});
    auto run = enqueue(ViciPacket{ViciPacket::CommandRequest, command, std::move(arguments)}, event);
    auto unsubscribe = enqueue(ViciPacket{ViciPacket::EventUnregister, event, {}});
    Answer subscribed{subscribe};
    co_await subscribed;
    Answer ran{run};
    co_await ran;
    Answer unsubscribed{unsubscribe};
    co_await unsubscribed;
    if (subscribe->answer.type != ViciPacket::EventConfirm)
        throw ViciConnectionError(QStringLiteral("charon does not offer the VICI event ") + QString::fromUtf8(event));
    if (run->answer.type == ViciPacket::CommandUnknown)
        throw ViciConnectionError(QStringLiteral("charon does not know the VICI command ") + QString::fromUtf8(command));
    co_return run->collected;
}

QCoro::Task<void> ViciConnection::registerEvent(const char *event)
{
    auto pending = enqueue(ViciPacket{ViciPacket::EventRegister, event, {}});
    Answer answer{pending};
    co_await answer;
    if (pending->answer.type != ViciPacket::EventConfirm)
        throw ViciConnectionError(QStringLiteral("charon does not offer the VICI event ") + QString::fromUtf8(event));
}

void ViciConnection::onReadyRead()
{
    QPointer<ViciConnection> self(this);
    try {
        m_reader.feed(m_socket->readAll());
    } catch (const ViciProtocolError &error) {
        fail(error.message()); // before abort(), whose disconnected() would name another cause
        m_socket->abort();
        return;
    }
    while (self && m_reader.hasPacket()) {
        ViciPacket packet = m_reader.take();
        if (packet.type == ViciPacket::Event) {
            if (m_inFlight && !m_queue.front()->collectEvent.isEmpty() && m_queue.front()->collectEvent == packet.name)
                m_queue.front()->collected.append(packet.message);
            else
                Q_EMIT eventReceived(packet.name, packet.message);
            continue;
        }
        if (!m_inFlight) {
            fail(QStringLiteral("charon sent an answer nobody asked for on %1").arg(m_socketPath));
            m_socket->abort();
            return;
        }
        auto pending = m_queue.front();
        m_queue.pop_front();
        m_inFlight = false;
        pending->answer = std::move(packet);
        sendNext();
        complete(pending);
    }
}

void ViciConnection::fail(const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_inFlight = false;
    QPointer<ViciConnection> self(this);
    auto failed = std::exchange(m_queue, {});
    for (const auto &pending : failed) {
        pending->failure = reason;
        complete(pending);
    }
    if (self)
        Q_EMIT closed(reason);
}

qint64 ViciConnection::peerProcessId() const
{
    if (!isOpen())
        return 0;
    struct ucred credentials
    { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return 0;
    return credentials.pid;
}

} // namespace veln
