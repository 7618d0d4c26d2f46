#pragma once

#include "tray_icon_backend.h"

namespace veln {

// The status item of a process that shows none: a command of the command line run without a
// window answers the tray's calls without putting anything in the desktop's tray.
class NoTrayIconBackend : public TrayIconBackend
{
    Q_OBJECT
public:
    using TrayIconBackend::TrayIconBackend;
    ~NoTrayIconBackend() override;

    void create() override { }
    void remove() override { }
    void setToolTip(const QString &) override { }
    void setIcon(const QIcon &) override { }
    void setMenu(const TrayMenuItems &) override { }
};

} // namespace veln
