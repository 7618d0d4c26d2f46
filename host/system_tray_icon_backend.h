#pragma once

#include "tray_icon_backend.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace veln {

// The status item on QSystemTrayIcon: StatusNotifierItem or XEmbed on Linux, NSStatusItem on macOS.
class SystemTrayIconBackend : public TrayIconBackend
{
    Q_OBJECT
public:
    explicit SystemTrayIconBackend(QObject *parent = nullptr);
    ~SystemTrayIconBackend() override;

    void create() override;
    void remove() override;
    void setToolTip(const QString &toolTip) override;
    void setIcon(const QIcon &icon) override;
    void setMenu(const TrayMenuItems &items) override;

    // The item, while it exists (for diagnostics and the real-tray test).
    QSystemTrayIcon *trayIcon() const { return m_icon.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace veln
