#pragma once

#include "tray_icon_backend.h"

namespace veln {

// Records what the desktop tray icon does to its status item (the offscreen platform has no tray).
class FakeTrayIconBackend : public TrayIconBackend
{
    Q_OBJECT
public:
    using TrayIconBackend::TrayIconBackend;

    void create() override;
    void remove() override;
    void setToolTip(const QString &toolTip) override;
    void setIcon(const QIcon &icon) override;
    void setMenu(const TrayMenuItems &items) override;

    // Simulates a click on the item.
    void click() { Q_EMIT clicked(); }
    // Simulates the user choosing a menu entry.
    void choose(TrayAction action) { Q_EMIT triggered(action); }

    bool exists = false;
    int createCount = 0;
    int setIconCount = 0;
    QString toolTip;
    QIcon icon;
    TrayMenuItems menu;
};

} // namespace veln
