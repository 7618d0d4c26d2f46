#pragma once

#include "records/server_model.h"
#include "plugins/vici/vici_message.h"
#include "services/reconnect/tunnel_liveness_probe.h"

#include <QHash>
#include <QString>

#include <optional>

namespace veln::test {

// The lab that tests/e2e/nm-lab.sh built (its lab.env): NetworkManager in this process's network
// namespace, a strongSwan responder behind it. This process runs as an unprivileged user.
class NetworkManagerLab
{
public:
    // From VELN_NM_LAB (the lab folder); none when unset or unreadable.
    static std::optional<NetworkManagerLab> fromEnvironment();

    QString value(const QString &key) const { return m_values.value(key); }
    QString caCertificate() const { return value(QStringLiteral("CA_CERT")); }

    // The catalogue record of the lab's server with its real credentials.
    ServerModel server() const;

    // The responder's SA of the lab connection, if any.
    std::optional<ViciMessage> serverSa() const;
    // An IPv4 address of this namespace from the responder's pool, empty when none.
    QString virtualAddress() const;
    // Two pings to the address behind the responder; true when they were answered.
    bool ping() const;
    // The application's own probe, aimed at the address behind the responder (a port nobody
    // listens on: the refusal is the answer).
    TunnelLivenessProbe tunnelProbe() const;
    // Takes this user's polkit permission away (false) or gives it back (true).
    bool setPermitted(bool permitted) const;

private:
    QHash<QString, QString> m_values;
};

} // namespace veln::test
