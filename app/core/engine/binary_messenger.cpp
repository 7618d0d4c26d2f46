#include "engine/binary_messenger.h"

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

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply onReply)
{
    QPointer<BinaryMessenger> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, channel, message, onReply = std::move(onReply)]() {
            // Each reply callback fires once, even if a handler misbehaves and answers twice.
            auto answered = std::make_shared<bool>(false);
            Reply once = [answered, onReply](const QByteArray &reply) {
                if (*answered)
                    return;
                *answered = true;
                if (onReply)
                    onReply(reply);
            };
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
