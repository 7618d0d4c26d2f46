#include "support/fake_tray_icon_backend.h"

namespace veln {

void FakeTrayIconBackend::create()
{
    exists = true;
    ++createCount;
}

void FakeTrayIconBackend::remove()
{
    exists = false;
    toolTip.clear();
    icon = QIcon();
}

void FakeTrayIconBackend::setToolTip(const QString &text)
{
    toolTip = text;
}

void FakeTrayIconBackend::setMenu(const TrayMenuItems &items)
{
    menu = items;
}

void FakeTrayIconBackend::setIcon(const QIcon &newIcon)
{
    icon = newIcon;
    ++setIconCount;
}

} // namespace veln
