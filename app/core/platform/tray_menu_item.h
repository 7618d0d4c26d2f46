#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace veln {

// What an entry of the tray's menu does when chosen. None: a line that only informs.
enum class TrayAction { None, Connect, Disconnect, ShowWindow, Quit };

// One entry of the tray's menu, top to bottom as the list gives them.
struct TrayMenuItem
{
    TrayAction action = TrayAction::None;
    QString text;
    bool enabled = false;

    friend bool operator==(const TrayMenuItem &, const TrayMenuItem &) = default;
};

using TrayMenuItems = QList<TrayMenuItem>;

} // namespace veln

Q_DECLARE_METATYPE(veln::TrayAction)
