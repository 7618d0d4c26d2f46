#pragma once

#include "records/server_model.h"
#include "platform/analytics_backend.h"

#include <QString>

namespace veln {

// An analytics event: a name and its parameters in a fixed order.
class Event
{
public:
    virtual ~Event() = default;
    virtual QString name() const = 0;
    virtual EventParameters toMap() const = 0;
    // "name: {key: value, key: value}"
    QString toString() const;
};

class ConnectToVpnEvent : public Event
{
public:
    explicit ConnectToVpnEvent(ServerModel server) : m_server(std::move(server)) { }
    QString name() const override { return QStringLiteral("connect_to_vpn"); }
    EventParameters toMap() const override;

private:
    ServerModel m_server;
};

class DisconnectFromVpnEvent : public Event
{
public:
    DisconnectFromVpnEvent(ServerModel server, bool userRequested)
        : m_server(std::move(server))
        , m_userRequested(userRequested)
    {
    }
    QString name() const override { return QStringLiteral("disconnect_from_vpn"); }
    EventParameters toMap() const override;

private:
    ServerModel m_server;
    bool m_userRequested;
};

class ShareInviteLinkPressedEvent : public Event
{
public:
    QString name() const override { return QStringLiteral("share_invite_link_pressed"); }
    EventParameters toMap() const override { return {}; }
};

} // namespace veln
