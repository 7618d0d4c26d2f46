#pragma once

#include "platform/tray_menu_item.h"

#include <QIcon>
#include <QObject>
#include <QString>

namespace veln {

// The status item in the system tray, as the desktop tray icon drives it. The real one is a
// QSystemTrayIcon; tests use a recording fake (the offscreen platform has no tray).
class TrayIconBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Adds the item to the tray (it shows once it has an icon).
    virtual void create() = 0;
    // Takes the item out of the tray.
    virtual void remove() = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    // The item's context menu; kept for an item made later.
    virtual void setMenu(const TrayMenuItems &items) = 0;

Q_SIGNALS:
    // The user clicked the item.
    void clicked();
    // The user chose an entry of the menu.
    void triggered(veln::TrayAction action);
};

} // namespace veln
