#include "services/messenger_key.h"

#include "services/notice_messenger.h"

namespace veln {

MessengerKey &MessengerKey::instance()
{
    static MessengerKey key;
    return key;
}

NoticeMessenger *MessengerKey::currentMessenger() const
{
    return m_messenger;
}

void MessengerKey::attach(NoticeMessenger *messenger)
{
    m_messenger = messenger;
}

void MessengerKey::detach(NoticeMessenger *messenger)
{
    if (m_messenger == messenger)
        m_messenger = nullptr;
}

} // namespace veln
