#pragma once

#include "records/server_model.h"
#include "plugins/vici/vici_message.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace veln::test {

// The lab that tests/e2e/tunnel-lab.sh built (its lab.env), and the few things tests do to it.
class TunnelLab
{
public:
    // From VELN_E2E_LAB (the lab folder) and VELN_E2E_LAB_SCRIPT; none when either is unset.
    static std::optional<TunnelLab> fromEnvironment();

    QString value(const QString &key) const { return m_values.value(key); }
    QString clientVici() const { return value(QStringLiteral("CLIENT_VICI")); }
    QString caCertificate() const { return value(QStringLiteral("CA_CERT")); }

    // A catalogue record for one of the lab's two servers (1 or 2) with its real credentials.
    ServerModel server(int number) const;

    // Runs a tunnel-lab.sh command (ping, kill-responder, start-responder); true on exit 0.
    bool run(const QString &command) const;
    // The same without blocking the event loop: what the client does meanwhile goes on (a
    // blocking wait would hold back the very events a test or a figure waits for).
    QCoro::Task<bool> runAsync(QString command) const;

    // The client charon's SA of the connection `name`, if any (list-sas over a fresh VICI connection).
    std::optional<ViciMessage> clientSa(const QByteArray &name) const;
    // The SA of the connection `name` that the charon behind this VICI socket holds, if any.
    static std::optional<ViciMessage> saOn(const QString &socket, const QByteArray &name);
    // Bytes in + out over every CHILD_SA of that SA.
    static qint64 childBytes(const ViciMessage &sa);

private:
    QString m_script;
    QString m_dir;
    QHash<QString, QString> m_values;
};

} // namespace veln::test
