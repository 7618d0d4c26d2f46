#include "services/reconnect/network_monitor.h"

#include "utils/log_category.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcNetworkMonitor, "NetworkMonitor")

} // namespace

namespace {
const QString kNetworkManagerService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");

// Interfaces whose changes are the tunnel's own doing (its TUN device, loopback), not a change
// of the network it runs over.
bool isOwnOrLoopback(const QByteArray &name)
{
    return name == "lo" || name.startsWith("ipsec") || name.startsWith("tun") || name.startsWith("wg");
}

// The interface's name as the message carries it (IFLA_IFNAME, IFA_LABEL), else as this network
// namespace knows the index; empty when neither says (a link already gone).
QByteArray interfaceName(const nlmsghdr *header, int index)
{
    const bool link = header->nlmsg_type == RTM_NEWLINK || header->nlmsg_type == RTM_DELLINK;
    const int headerLength = link ? NLMSG_LENGTH(sizeof(ifinfomsg)) : NLMSG_LENGTH(sizeof(ifaddrmsg));
    int length = static_cast<int>(header->nlmsg_len) - NLMSG_ALIGN(headerLength);
    const unsigned short wanted = link ? IFLA_IFNAME : IFA_LABEL;
    for (auto *attribute =
             reinterpret_cast<const rtattr *>(reinterpret_cast<const char *>(header) + NLMSG_ALIGN(headerLength));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == wanted)
            return QByteArray(static_cast<const char *>(RTA_DATA(attribute)));
    }
    char name[IF_NAMESIZE] = {};
    return if_indextoname(static_cast<unsigned>(index), name) ? QByteArray(name) : QByteArray();
}
} // namespace

NetworkMonitor::NetworkMonitor(QDBusConnection systemBus, bool followKernel, QObject *parent) : QObject(parent)
{
    if (systemBus.isConnected()) {
        const bool state = systemBus.connect(kNetworkManagerService, kNetworkManagerPath, kNetworkManagerService,
                                             QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
        const bool properties =
            systemBus.connect(kNetworkManagerService, kNetworkManagerPath,
                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                              this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_followsNetworkManager = state && properties;
    }
    if (followKernel)
        openNetlink();
    qCInfo(lcNetworkMonitor).noquote() << (QStringLiteral("following NetworkManager: %1, the kernel: %2")
                                               .arg(m_followsNetworkManager ? QStringLiteral("yes") : QStringLiteral("no"),
                                                    followsKernel() ? QStringLiteral("yes") : QStringLiteral("no")));
}

NetworkMonitor::~NetworkMonitor()
{
    if (m_netlink >= 0)
        ::close(m_netlink);
}

void NetworkMonitor::onStateChanged(uint state)
{
    // NM_STATE_CONNECTED_GLOBAL (70) and the site/local steps before it: a network is (back) up.
    qCInfo(lcNetworkMonitor).noquote() << QStringLiteral("NetworkManager state %1").arg(state);
    if (state >= 50)
        Q_EMIT changed();
}

void NetworkMonitor::onPropertiesChanged(const QString &interface, const QVariantMap &changedProperties,
                                         const QStringList &)
{
    if (interface != kNetworkManagerService)
        return;
    if (changedProperties.contains(QStringLiteral("PrimaryConnection"))
        || changedProperties.contains(QStringLiteral("Connectivity"))) {
        qCInfo(lcNetworkMonitor, "NetworkManager's primary connection or connectivity changed");
        Q_EMIT changed();
    }
}

void NetworkMonitor::openNetlink()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    m_netlink = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &NetworkMonitor::readNetlink);
}

void NetworkMonitor::readNetlink()
{
    alignas(nlmsghdr) char buffer[16384];
    bool relevant = false;
    for (;;) {
        const ssize_t length = ::recv(m_netlink, buffer, sizeof buffer, 0);
        if (length <= 0)
            break;
        int remaining = static_cast<int>(length);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR) {
                const auto *message = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
                relevant = relevant || !isOwnOrLoopback(interfaceName(header, static_cast<int>(message->ifa_index)));
            } else if (header->nlmsg_type == RTM_NEWLINK || header->nlmsg_type == RTM_DELLINK) {
                const auto *message = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
                // Only a link going up or down; statistics and other updates say nothing new.
                if (message->ifi_change & IFF_UP || header->nlmsg_type == RTM_DELLINK)
                    relevant = relevant || !isOwnOrLoopback(interfaceName(header, message->ifi_index));
            }
        }
    }
    if (relevant) {
        qCInfo(lcNetworkMonitor, "an address or a link changed");
        Q_EMIT changed();
    }
}

} // namespace veln
