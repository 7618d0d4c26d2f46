#include "services/snack_bar_service.h"

#include "services/messenger_key.h"
#include "services/notice_messenger.h"

namespace veln {

SnackBarService::SnackBarService(MessengerKey &key) : m_key(key) { }

void SnackBarService::show(const QString &text, SnackBarType::Value type)
{
    NoticeMessenger *messenger = m_key.currentMessenger();
    if (!messenger)
        return;
    messenger->show(Notice{text, SnackBarType::color(type), SnackBarType::icon(type)});
}

} // namespace veln
