#include "services/messenger_key.h"

#include "services/notice_messenger.h"

#include <QQmlEngine>

namespace veln {

namespace {
// The QML engine's link to the key its root messenger attaches to.
constexpr char kKeyProperty[] = "_veln_messengerKey";
} // namespace

void MessengerKey::attachTo(QQmlEngine *engine)
{
    engine->setProperty(kKeyProperty, QVariant::fromValue<QObject *>(this));
}

MessengerKey *MessengerKey::of(QQmlEngine *engine)
{
    return engine ? qobject_cast<MessengerKey *>(engine->property(kKeyProperty).value<QObject *>()) : nullptr;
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
