#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace veln {

// Carries encoded messages between the client and the host over named channels.
// A handler answers each message exactly once through the reply callback; a message to a
// channel without a handler is answered with an empty reply ("nobody listens").
// Handlers always run later on the event loop, never inside send().
class BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray &)>;
    using Handler = std::function<void(const QByteArray &message, Reply reply)>;

    using QObject::QObject;

    void setMessageHandler(const QString &channel, Handler handler);
    void send(const QString &channel, const QByteArray &message, Reply onReply);

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace veln
