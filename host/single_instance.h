#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace veln {

// Keeps Veln VPN to one running copy per user session. The first launch listens on a local socket
// in the user's runtime folder ($XDG_RUNTIME_DIR); a later launch finds it there, asks it to come
// forward and ends, so there is only ever one window and one tray icon. A copy that died without
// cleaning up leaves a socket nobody answers on, and the next launch takes its place.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHandOverWait{2000};
    static inline const QByteArray kActivateMessage = QByteArrayLiteral("activate");

    // `name` tells instances of different users or test runs apart; the folder defaults to the
    // runtime folder.
    explicit SingleInstance(QString name = QStringLiteral("veln-vpn"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one copy (it now listens); false when another copy took the
    // hand-over (and was asked to show its window) — the caller then exits.
    bool claim();

    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // Another launch asked this copy to show itself; `activationToken` is its desktop start-up
    // token (XDG activation / startup notification), empty when it had none.
    void activationRequested(const QByteArray &activationToken);

private:
    bool handOver();
    void onNewConnection();

    QString m_socketPath;
    QString m_lockPath;
    QLocalServer m_server;
};

} // namespace veln
