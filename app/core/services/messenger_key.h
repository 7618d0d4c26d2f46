#pragma once

#include <QPointer>

namespace veln {

class NoticeMessenger;

// The application-wide handle to the root's notice messenger. It never owns the messenger:
// the messenger attaches itself while the root is mounted and is gone with it.
class MessengerKey
{
public:
    static MessengerKey &instance();

    NoticeMessenger *currentMessenger() const;
    void attach(NoticeMessenger *messenger);
    void detach(NoticeMessenger *messenger);

private:
    QPointer<NoticeMessenger> m_messenger;
};

} // namespace veln
