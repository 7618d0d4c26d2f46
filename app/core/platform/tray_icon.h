#pragma once

#include "platform/tray_menu_item.h"
#include "platform/tray_status.h"

#include <QObject>
#include <QString>

namespace veln {

// The application's item in the desktop's system tray. The real one (in the host) is a
// QSystemTrayIcon; tests use a recording fake, since the offscreen platform has no tray.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Puts the item in the tray, with `toolTip` when one is given. It stays empty until the
    // first show(); calling it again keeps the one item.
    virtual void initialise(const QString &toolTip = {}) = 0;
    // Remembers the status and shows its icon (once the item exists). A status shown before
    // initialise() takes effect with the next one.
    virtual void show(TrayStatus status) = 0;
    // The item's tooltip; ignored while there is no item.
    virtual void setToolTip(const QString &toolTip) = 0;
    // Takes the item out of the tray; initialise() makes a new one.
    virtual void remove() = 0;
    // The item's context menu, replacing the one before. A disabled entry cannot be chosen.
    virtual void setMenu(const TrayMenuItems &items) = 0;

Q_SIGNALS:
    // The user clicked the item (not a context-menu request). The tray icon brings the window
    // forward itself, as it does for the menu's ShowWindow.
    void activated();
    // The user chose an entry of the menu.
    void triggered(veln::TrayAction action);
};

} // namespace veln
