#include "providers/tray_menu.h"

#include "i18n/translator.h"
#include "platform/tray_icon.h"
#include "services/tray_service.h"

#include <QCoreApplication>

namespace veln {

TrayMenu::TrayMenu(TrayIcon &trayIcon, VpnProvider &vpn, VpnProvider::UserState user, const Translator &translator,
                   std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_trayIcon(trayIcon)
    , m_vpn(vpn)
    , m_user(std::move(user))
    , m_translator(translator)
    , m_quit(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::quit(); }))
{
    // The controller signals every second while connected; refresh() sets the menu only when
    // an entry changed.
    connect(&m_vpn, &VpnProvider::changed, this, &TrayMenu::refresh);
    if (m_user.holder)
        connect(m_user.holder, SIGNAL(changed()), this, SLOT(refresh()));
    connect(&m_translator, &Translator::languageChanged, this, &TrayMenu::refresh);
    connect(&m_trayIcon, &TrayIcon::triggered, this, &TrayMenu::choose);
    refresh();
}

TrayMenu::~TrayMenu() = default;

TrayMenuItems TrayMenu::itemsFor(const State &state, const Translator &translator)
{
    TrayMenuItems items;
    const bool blockedWithoutTunnel = state.trafficBlocked && state.status == VpnStatus::Disconnected;
    items.append({TrayAction::None,
                  translator.translate(blockedWithoutTunnel ? QStringLiteral("tray_status_blocked")
                                                            : TrayService::tooltipKeyFor(state.status)),
                  false});
    if (state.status == VpnStatus::Disconnected && !blockedWithoutTunnel) {
        // Connecting needs what the home screen's button needs: a user and a server.
        items.append({TrayAction::Connect, translator.translate(QStringLiteral("connect")),
                      state.signedIn && state.serverName.has_value()});
    } else {
        // While connecting it stops the attempt; with the tunnel gone and traffic blocked it
        // lifts the block (the way online without the VPN); while disconnecting there is nothing to do.
        items.append({TrayAction::Disconnect, translator.translate(QStringLiteral("disconnect")),
                      state.status != VpnStatus::Disconnecting});
    }
    items.append({TrayAction::None,
                  state.signedIn && state.serverName
                      ? translator.translate(QStringLiteral("tray_server"),
                                             QVariantMap{{QStringLiteral("server"), *state.serverName}})
                      : translator.translate(QStringLiteral("tray_no_server")),
                  false});
    items.append({TrayAction::ShowWindow, translator.translate(QStringLiteral("tray_show_window")), true});
    items.append({TrayAction::Quit, translator.translate(QStringLiteral("tray_quit")), true});
    return items;
}

TrayMenu::State TrayMenu::state() const
{
    State state;
    state.status = m_vpn.status();
    state.signedIn = m_user.isAuthorized && m_user.isAuthorized();
    if (const auto &server = m_vpn.server())
        state.serverName = server->name;
    state.trafficBlocked = m_vpn.trafficBlocked();
    return state;
}

void TrayMenu::refresh()
{
    TrayMenuItems items = itemsFor(state(), m_translator);
    if (m_shown && items == m_items)
        return;
    m_items = std::move(items);
    m_shown = true;
    m_trayIcon.setMenu(m_items);
}

void TrayMenu::choose(TrayAction action)
{
    const auto entry = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [action](const TrayMenuItem &item) { return item.action == action; });
    if (action == TrayAction::None || entry == m_items.cend() || !entry->enabled)
        return;
    switch (action) {
    case TrayAction::Connect:
        m_background.start(m_vpn.connect()); // never throws; the controller reports failures
        break;
    case TrayAction::Disconnect:
        m_background.start(m_vpn.disconnect(true));
        break;
    case TrayAction::Quit:
        m_quit();
        break;
    case TrayAction::ShowWindow:
    case TrayAction::None:
        break;
    }
}

} // namespace veln
