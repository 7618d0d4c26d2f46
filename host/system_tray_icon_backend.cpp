#include "system_tray_icon_backend.h"

#include <QSystemTrayIcon>

namespace veln {

SystemTrayIconBackend::SystemTrayIconBackend(QObject *parent)
    : TrayIconBackend(parent)
{
}

SystemTrayIconBackend::~SystemTrayIconBackend() = default;

void SystemTrayIconBackend::create()
{
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A context-menu request is not a click on the icon.
        if (reason != QSystemTrayIcon::Context)
            Q_EMIT clicked();
    });
}

void SystemTrayIconBackend::remove()
{
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
}

void SystemTrayIconBackend::setToolTip(const QString &toolTip)
{
    if (m_icon)
        m_icon->setToolTip(toolTip);
}

void SystemTrayIconBackend::setIcon(const QIcon &icon)
{
    if (!m_icon)
        return;
    m_icon->setIcon(icon);
    // QSystemTrayIcon refuses to show without an icon, so it is shown with the first one.
    if (!m_icon->isVisible())
        m_icon->show();
}

} // namespace veln
