#pragma once

#include <QByteArray>
#include <QObject>

namespace veln {

// Turns the messenger's reply callback into a signal a coroutine can await.
class PendingReply : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void deliver(const QByteArray &reply) { Q_EMIT replied(reply); }

Q_SIGNALS:
    void replied(const QByteArray &reply);
};

} // namespace veln
