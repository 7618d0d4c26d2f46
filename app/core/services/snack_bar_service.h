#pragma once

#include "theme/snack_bar_type.h"

#include <QString>

namespace veln {

class MessengerKey;

// Shows transient notices at the bottom of the frame through the root's messenger. Holds the
// messenger key only; when no messenger is mounted a notice is dropped without a word.
class SnackBarService
{
public:
    explicit SnackBarService(MessengerKey &key);

    // text: already translated. Never throws; returns at once.
    void show(const QString &text, SnackBarType::Value type);

private:
    MessengerKey &m_key;
};

} // namespace veln
