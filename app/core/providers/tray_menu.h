#pragma once

#include "platform/tray_menu_item.h"
#include "providers/vpn_provider.h"
#include "services/vpn_status.h"
#include "utils/background_tasks.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace veln {

class Translator;

class TrayIcon;

// The tray icon's menu: which entries it has, their texts in the current language and whether
// each can be chosen, kept in step with the connection, the user and the language; and what
// choosing Connect, Disconnect or Quit does. Connect and Disconnect go through the connection
// controller, exactly as the home screen's button does.
class TrayMenu : public QObject
{
    Q_OBJECT
public:
    // What the menu shows.
    struct State
    {
        VpnStatus status = VpnStatus::Disconnected;
        bool signedIn = false;
        std::optional<QString> serverName; // the chosen server, if any
        bool trafficBlocked = false;       // the kill switch holds traffic back while the tunnel is away
    };

    // quit: what Quit does (QCoreApplication::quit when empty).
    // `translator` gives the entries' texts; a change of its language rebuilds them.
    TrayMenu(TrayIcon &trayIcon, VpnProvider &vpn, VpnProvider::UserState user, const Translator &translator,
             std::function<void()> quit = {}, QObject *parent = nullptr);
    ~TrayMenu() override;

    // The entries for `state`, top to bottom: the status line (the tooltip's text), Connect or
    // Disconnect, the chosen server, Show Veln VPN, Quit.
    static TrayMenuItems itemsFor(const State &state, const Translator &translator);

    State state() const;
    const TrayMenuItems &items() const { return m_items; }

    // Does what choosing `action` does; an entry the menu shows disabled (or does not show)
    // does nothing. ShowWindow is the tray icon's own.
    void choose(TrayAction action);

private Q_SLOTS:
    void refresh();

private:
    TrayIcon &m_trayIcon;
    VpnProvider &m_vpn;
    VpnProvider::UserState m_user;
    const Translator &m_translator;
    std::function<void()> m_quit;
    TrayMenuItems m_items;
    bool m_shown = false;
    BackgroundTasks m_background;
};

} // namespace veln
