#include "engine/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace veln {

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

namespace {

// The reply side of one message. It answers once, even if a handler misbehaves and answers
// twice; and it answers empty ("not implemented") when dropped unanswered: by a messenger
// destroyed before the message was delivered, or a handler that went away without replying,
// so that no caller waits for ever. That answer comes on the next turn of the event loop,
// never from inside the destruction that dropped it.
struct ReplyOnce
{
    BinaryMessenger::Reply onReply;
    bool answered = false;

    ~ReplyOnce()
    {
        if (answered || !onReply || !QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reply = std::move(onReply)] { reply(QByteArray()); },
                                  Qt::QueuedConnection);
    }
};

} // namespace

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply onReply)
{
    auto state = std::make_shared<ReplyOnce>();
    state->onReply = std::move(onReply);
    const Reply once = [state](const QByteArray &reply) {
        if (state->answered)
            return;
        state->answered = true;
        if (state->onReply)
            state->onReply(reply);
    };
    QPointer<BinaryMessenger> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, channel, message, once]() {
            const auto it = self->m_handlers.constFind(channel);
            if (it == self->m_handlers.constEnd()) {
                once(QByteArray());
                return;
            }
            const Handler handler = it.value();
            handler(message, once);
        },
        Qt::QueuedConnection);
}

} // namespace veln
