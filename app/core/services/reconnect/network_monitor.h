#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

class QSocketNotifier;

namespace veln {

// Tells when the network under the tunnel changed: NetworkManager's StateChanged, and its
// PrimaryConnection and Connectivity properties, on the system bus; and, from the kernel
// (rtnetlink), an address or a link that came or went on an interface the tunnel may run over.
// Without a system bus or without NetworkManager it reports only what the kernel says; without
// either, nothing (and nothing breaks).
class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    explicit NetworkMonitor(QDBusConnection systemBus, bool followKernel = true, QObject *parent = nullptr);
    ~NetworkMonitor() override;

    bool followsNetworkManager() const { return m_followsNetworkManager; }
    bool followsKernel() const { return m_netlink >= 0; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onStateChanged(uint state);
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void openNetlink();
    void readNetlink();

    bool m_followsNetworkManager = false;
    int m_netlink = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace veln
