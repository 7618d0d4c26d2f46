#pragma once

#include "plugins/vici/vici_packet.h"
#include "utils/errors.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <memory>

class QLocalSocket;

namespace veln {

// charon could not be reached, closed the socket, or refused a request outright.
class ViciConnectionError : public VelnError
{
public:
    using VelnError::VelnError;
};

// One client connection to charon's VICI socket. charon answers one request at a time per
// connection, so requests queue here and go out one after another; their answers are read
// asynchronously (no thread ever blocks on the socket). Events arrive at any time, between
// answers too, and are handed out through eventReceived().
class ViciConnection : public QObject
{
    Q_OBJECT
public:
    explicit ViciConnection(QObject *parent = nullptr);
    ~ViciConnection() override;

    // Throws ViciConnectionError with a message that names the socket and says what to do.
    QCoro::Task<void> open(QString socketPath);
    bool isOpen() const;
    QString socketPath() const { return m_socketPath; }
    // The process at the other end (charon), from the socket's peer credentials; 0 while closed.
    qint64 peerProcessId() const;

    // The command's answer; throws ViciConnectionError when charon does not know the command
    // or the connection drops. A `success: no` answer is returned, not thrown.
    //
    // Commands and events are string literals; calls are started in a statement of their own
    // (README, "Coroutines").
    QCoro::Task<ViciMessage> request(const char *command, ViciMessage arguments);
    QCoro::Task<ViciMessage> request(const char *command) { return request(command, ViciMessage()); }
    // A streamed command (list-sas, list-conns, ...): every `event` that arrives while the
    // command runs, in order.
    QCoro::Task<QList<ViciMessage>> streamedRequest(const char *command, const char *event, ViciMessage arguments);
    // Throws ViciConnectionError when charon does not offer the event.
    QCoro::Task<void> registerEvent(const char *event);

    void close();
    // Handles, now, whatever charon has already sent (events another connection raced past).
    void drain();

Q_SIGNALS:
    void eventReceived(const QByteArray &name, const veln::ViciMessage &message);
    void closed(const QString &reason);

private:
    struct Pending
    {
        QByteArray segment;
        QByteArray collectEvent;
        ViciPacket answer;
        QList<ViciMessage> collected;
        QString failure;
        bool done = false;
        std::coroutine_handle<> waiter;
    };

    // Suspends the awaiting coroutine until the pending request has its answer.
    struct Answer
    {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { pending->waiter = waiter; }
        void await_resume() const;
    };

    std::shared_ptr<Pending> enqueue(const ViciPacket &packet, QByteArray collectEvent = {});
    void sendNext();
    void onReadyRead();
    void fail(const QString &reason);
    static void complete(const std::shared_ptr<Pending> &pending);

    QLocalSocket *m_socket = nullptr;
    QString m_socketPath;
    ViciPacketReader m_reader;
    std::deque<std::shared_ptr<Pending>> m_queue; // front is on the wire once m_inFlight
    bool m_inFlight = false;
    bool m_failed = false;
};

} // namespace veln
