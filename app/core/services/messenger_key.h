#pragma once

#include <QObject>
#include <QPointer>

class QQmlEngine;

namespace veln {

class NoticeMessenger;

// The handle to the root's notice messenger, one per run (the services hold it). It never
// owns the messenger: the messenger attaches itself while the root is mounted and is gone
// with it. A root messenger finds the key through the QML engine it is made in.
class MessengerKey : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    NoticeMessenger *currentMessenger() const;
    void attach(NoticeMessenger *messenger);
    void detach(NoticeMessenger *messenger);

    // From now on root messengers made in `engine` attach to this key.
    void attachTo(QQmlEngine *engine);
    // The key attached to `engine`, or null.
    static MessengerKey *of(QQmlEngine *engine);

private:
    QPointer<NoticeMessenger> m_messenger;
};

} // namespace veln
