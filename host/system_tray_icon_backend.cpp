#include "system_tray_icon_backend.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace veln {

SystemTrayIconBackend::SystemTrayIconBackend(QObject *parent) : TrayIconBackend(parent) { }

SystemTrayIconBackend::~SystemTrayIconBackend()
{
    // The item before the menu it shows.
    m_icon.reset();
}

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
    if (m_menu)
        m_icon->setContextMenu(m_menu.get());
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

void SystemTrayIconBackend::setMenu(const TrayMenuItems &items)
{
    const bool fresh = !m_menu;
    if (fresh)
        m_menu = std::make_unique<QMenu>();
    // Entries are changed in place while their number stays: a desktop reading the menu over
    // D-Bus keeps its ids, and an open menu is not rebuilt under the pointer.
    QList<QAction *> actions = m_menu->actions();
    if (actions.size() != items.size()) {
        m_menu->clear();
        actions.clear();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction *action = m_menu->addAction(QString());
            connect(action, &QAction::triggered, this,
                    [this, action] { Q_EMIT triggered(action->data().value<TrayAction>()); });
            actions.append(action);
        }
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        actions[i]->setText(items[i].text);
        actions[i]->setEnabled(items[i].enabled);
        actions[i]->setData(QVariant::fromValue(items[i].action));
    }
    if (fresh && m_icon)
        m_icon->setContextMenu(m_menu.get());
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
