#include "plugins/network_manager_vpn_facility.h"

#include "platform/vpn_facility_error.h"
#include "utils/log_category.h"

#include <QCoroDBusPendingCall>
#include <QCoroTimer>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcNetworkManagerVpnFacility, "NetworkManagerVpnFacility")

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kProfileInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kVpnInterface = QStringLiteral("org.freedesktop.NetworkManager.VPN.Connection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPluginPath = QStringLiteral("/org/freedesktop/NetworkManager/VPN/Plugin");
const QString kPluginInterface = QStringLiteral("org.freedesktop.NetworkManager.VPN.Plugin");
const QString kPackage = QStringLiteral("strongswan-nm");

// Settings.AddConnection2 flags: keep the profile in memory only, and never autoconnect it
// (NetworkManager would otherwise try it again by itself after a failure).
constexpr uint kAddInMemory = 0x2;
constexpr uint kAddBlockAutoconnect = 0x20;
// Settings.Connection.Update2 flags of the same meaning.
constexpr uint kUpdateInMemory = 0x2;
constexpr uint kUpdateBlockAutoconnect = 0x20;
// NMActiveConnectionState
constexpr uint kActiveActivated = 2;
constexpr uint kActiveDeactivating = 3;
constexpr uint kActiveDeactivated = 4;
// What the kernel calls these (NetworkManager's routing rules carry them as such).
constexpr int kFamilyInet = 2;
constexpr int kFamilyInet6 = 10;
constexpr uchar kProtoUdp = 17;
constexpr uchar kProtoEsp = 50;
constexpr uint kMainTable = 254;
constexpr uchar kRuleBlackhole = 6; // FR_ACT_BLACKHOLE

// polkit may have to ask an agent; NetworkManager answers well within this.
constexpr int kCallTimeoutMs = 25000;

// NMVpnConnectionState
enum : uint {
    VpnUnknown = 0,
    VpnPrepare = 1,
    VpnNeedAuth = 2,
    VpnConnect = 3,
    VpnIpConfigGet = 4,
    VpnActivated = 5,
    VpnFailed = 6,
    VpnDisconnected = 7,
};

// NMActiveConnectionStateReason: "none" comes with the steps up; what is above it says why a
// connection goes down.
constexpr uint kReasonNone = 1;
constexpr uint kReasonUserDisconnected = 2;

using StringMap = QMap<QString, QString>;
using SettingsMap = QMap<QString, QVariantMap>;
using MapList = QList<QVariantMap>;

// The name goes into both the profile's UUID and its permission entry, so the two belong to the
// same user.
QString loginName()
{
    // getpwuid() returns null for a user without a password database entry; the number then stands
    // in, for example "1000".
    if (const passwd *entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(getuid());
}

// Properties.Get wraps its answer in a D-Bus variant; this takes off that one layer and passes
// other values through unchanged.
QVariant unwrap(const QVariant &value)
{
    return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

bool isPermissionError(const QString &name)
{
    return name.endsWith(QLatin1String(".PermissionDenied"))
           || name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
}

QString errorInWords(const QString &method, const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    const QString message = reply.errorMessage();
    if (isPermissionError(name))
        return QStringLiteral("permission denied: this user may not control VPN connections here (%1)").arg(message);
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral(
            "NetworkManager is not running on the system bus (install the package network-manager and start it)");
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("NetworkManager did not answer %1 in time").arg(method);
    return QStringLiteral("NetworkManager refused %1: %2").arg(method, message.isEmpty() ? name : message);
}

} // namespace

NetworkManagerVpnFacility::NetworkManagerVpnFacility(Options options, QObject *parent)
    : VpnFacility(parent)
    , m_options(std::move(options))
    , m_login(loginName())
{
    qDBusRegisterMetaType<StringMap>();
    qDBusRegisterMetaType<SettingsMap>();
    qDBusRegisterMetaType<MapList>();
    // One profile per user, the same on every run: a restarted app finds its tunnel by it.
    static const QUuid kNamespace(QStringLiteral("6a1f4c1e-2f7b-4f5e-9a53-0d3c8e7b9f21"));
    m_uuid = QUuid::createUuidV5(kNamespace, QStringLiteral("veln-vpn/") + m_login).toString(QUuid::WithoutBraces);
    m_blockUuid =
        QUuid::createUuidV5(kNamespace, QStringLiteral("veln-vpn-block/") + m_login).toString(QUuid::WithoutBraces);
    // One device per user (an interface name has at most 15 characters).
    m_blockInterface = QStringLiteral("veln%1").arg(getuid());

    m_options.bus.connect(kService, QString(), kVpnInterface, QStringLiteral("VpnStateChanged"), this,
                          SLOT(onVpnStateChanged(uint, uint, QDBusMessage)));
    // The block's activation is followed by its reports, not by polling its state: a poll is one
    // more request NetworkManager has to answer while it brings the tunnel up.
    m_options.bus.connect(kService, QString(), kActiveInterface, QStringLiteral("StateChanged"), this,
                          SLOT(onActiveStateChanged(uint, uint, QDBusMessage)));
    // NetworkManager often fails a VPN with "unknown reason" (a wrong password, measured); the
    // plug-in's own Failure signal says more. From any sender: charon-nm is started afresh by
    // NetworkManager, so its unique name changes.
    m_options.bus.connect(QString(), kPluginPath, kPluginInterface, QStringLiteral("Failure"), this,
                          SLOT(onPluginFailure(uint)));
    m_verdictHold = new QTimer(this);
    m_verdictHold->setSingleShot(true);
    QObject::connect(m_verdictHold, &QTimer::timeout, this, &NetworkManagerVpnFacility::concludeHeldAttempt);
    auto *watcher = new QDBusServiceWatcher(kService, m_options.bus, QDBusServiceWatcher::WatchForUnregistration, this);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                     &NetworkManagerVpnFacility::onNetworkManagerGone);
}

bool NetworkManagerVpnFacility::isOnBus(const QDBusConnection &bus)
{
    // interface() is null on a connection that is not open, so both are tested before it is used.
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(kService).value();
}

QString NetworkManagerVpnFacility::reasonInWords(uint reason)
{
    switch (reason) {
    case 0:
        return QStringLiteral("the connection failed without a reason from NetworkManager");
    case 1:
        return QStringLiteral("no reason given");
    case 2:
        return QStringLiteral("disconnected by the user");
    case 3:
        return QStringLiteral("the network connection underneath went down");
    case 4:
        return QStringLiteral("service failed: the strongSwan VPN service stopped");
    case 5:
        return QStringLiteral("the server's IP configuration was invalid");
    case 6:
        return QStringLiteral("time-out: the server did not answer in time");
    case 7:
        return QStringLiteral("service failed: the strongSwan VPN service did not start in time");
    case 8:
        return QStringLiteral("service failed: the strongSwan VPN service could not start");
    case 9:
        return QStringLiteral("no secrets: NetworkManager had no password for the connection");
    case 10:
        return QStringLiteral("login failed: the server refused the user name or password");
    case 11:
        return QStringLiteral("the VPN profile was removed");
    default:
        return QStringLiteral("NetworkManager reason %1").arg(reason);
    }
}

// Builds the message without sending it, so callers can finish it before their co_await.
QDBusMessage NetworkManagerVpnFacility::request(const QString &path, const QString &interface, const QString &method,
                                                const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage NetworkManagerVpnFacility::propertyRequest(const QString &path, const QString &interface, const QString &name)
{
    // The target is the standard Properties interface; the interface that owns the property
    // travels as the first argument.
    return request(path, kProperties, QStringLiteral("Get"), {interface, name});
}

// Requests are built before the co_await, never inside its expression: GCC 12 mishandles
// temporaries (initialiser lists, strings) there when the awaited task throws.
QCoro::Task<QDBusMessage> NetworkManagerVpnFacility::call(QDBusMessage message)
{
    const QString method = message.member();
    // No interactive authorisation: a request polkit would only grant after a password prompt
    // is refused at once, so nothing waits on a dialog that may never be answered.
    message.setInteractiveAuthorizationAllowed(false);
    QDBusPendingCall pending = m_options.bus.asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw VpnFacilityError(errorInWords(method, reply), isPermissionError(reply.errorName())
                                                                ? VpnFacilityError::Kind::PermissionDenied
                                                                : VpnFacilityError::Kind::Other);
    }
    co_return reply;
}

QCoro::Task<QVariant> NetworkManagerVpnFacility::property(QDBusMessage getter)
{
    auto dbusCall = call(getter);
    const QDBusMessage reply = co_await std::move(dbusCall);
    // A reply without arguments becomes an invalid QVariant, which callers then read as an empty
    // string or 0.
    co_return reply.arguments().isEmpty() ? QVariant() : unwrap(reply.arguments().constFirst());
}

QCoro::Task<void> NetworkManagerVpnFacility::initialise()
{
    if (!m_options.bus.isConnected()) {
        throw VpnFacilityError(
            QStringLiteral("The system D-Bus is not reachable, so NetworkManager cannot be asked: %1")
                .arg(m_options.bus.lastError().message()));
    }
    QPointer<NetworkManagerVpnFacility> self(this);
    const QDBusMessage getVersion = propertyRequest(kPath, kInterface, QStringLiteral("Version"));
    auto propertyRead = property(getVersion);
    const QVariant version = co_await std::move(propertyRead);
    if (!self)
        co_return;
    m_version = version.toString();
    checkPlugin();
    qCInfo(lcNetworkManagerVpnFacility).noquote()
        << QStringLiteral("using NetworkManager %1 with strongSwan's VPN plug-in, as user %2").arg(m_version, m_login);
    m_initialised = true;
}

void NetworkManagerVpnFacility::checkPlugin() const
{
    // NetworkManager knows a VPN plug-in by a .name file naming its D-Bus service and program.
    QStringList missingPrograms;
    for (const QString &directory : m_options.pluginDirectories) {
        const QFileInfoList files = QDir(directory).entryInfoList({QStringLiteral("*.name")}, QDir::Files);
        for (const QFileInfo &info : files) {
            QFile file(info.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QString service;
            QString program;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith(QLatin1String("service=")))
                    service = line.mid(8).trimmed();
                else if (line.startsWith(QLatin1String("program=")))
                    program = line.mid(8).trimmed();
            }
            if (service != serviceType)
                continue;
            if (QFileInfo(program).isExecutable())
                return;
            missingPrograms << program;
        }
    }
    if (!missingPrograms.isEmpty()) {
        throw VpnFacilityError(
            QStringLiteral("NetworkManager's strongSwan VPN plug-in %1 is missing: install the package %2")
                .arg(missingPrograms.join(QStringLiteral(", ")), kPackage));
    }
    // strongswan-nm alone ships charon-nm but not the .name file; network-manager-strongswan
    // (which depends on it) registers it.
    static const QStringList kCharonNm{QStringLiteral("/usr/lib/ipsec/charon-nm"),
                                       QStringLiteral("/usr/libexec/ipsec/charon-nm"),
                                       QStringLiteral("/usr/libexec/strongswan/charon-nm")};
    for (const QString &program : kCharonNm) {
        if (QFileInfo(program).isExecutable()) {
            throw VpnFacilityError(
                QStringLiteral("strongSwan's charon-nm (package %1) is installed, but NetworkManager does "
                               "not know it: install the package network-manager-strongswan, which "
                               "registers it")
                    .arg(kPackage));
        }
    }
    throw VpnFacilityError(QStringLiteral("NetworkManager has no strongSwan VPN plug-in: install the package %1 "
                                          "(on a desktop network-manager-strongswan, which brings it and registers it "
                                          "with NetworkManager)")
                               .arg(kPackage));
}

QVariant NetworkManagerVpnFacility::settings(const IkeEapConfig &config) const
{
    StringMap data;
    if (config.serverAddress == m_blockedHost && !m_blockedAddress.isNull()) {
        // The address the block lets IKE reach; the name remains the server's identity.
        data.insert(QStringLiteral("address"), m_blockedAddress.toString());
        data.insert(QStringLiteral("remote-identity"), config.serverAddress);
    } else {
        data.insert(QStringLiteral("address"), config.serverAddress);
    }
    data.insert(QStringLiteral("method"), QStringLiteral("eap"));
    data.insert(QStringLiteral("user"), config.username);
    data.insert(QStringLiteral("virtual"), QStringLiteral("yes"));
    data.insert(QStringLiteral("encap"), QStringLiteral("no"));
    data.insert(QStringLiteral("ipcomp"), QStringLiteral("no"));
    data.insert(QStringLiteral("proposal"), QStringLiteral("no"));
    data.insert(QStringLiteral("password-flags"), QStringLiteral("0")); // NetworkManager holds it
    if (!m_options.caCertificateFile.isEmpty())
        data.insert(QStringLiteral("certificate"), QFileInfo(m_options.caCertificateFile).absoluteFilePath());
    // The password exists only in this message and in NetworkManager's memory (the profile is
    // in memory only); it is never logged.
    StringMap secrets;
    secrets.insert(QStringLiteral("password"), config.password);

    SettingsMap settings;
    settings.insert(QStringLiteral("connection"),
                    QVariantMap{{QStringLiteral("id"), config.name},
                                {QStringLiteral("uuid"), m_uuid},
                                {QStringLiteral("type"), QStringLiteral("vpn")},
                                {QStringLiteral("autoconnect"), false},
                                // private to this user: needs only settings.modify.own
                                {QStringLiteral("permissions"), QStringList{QStringLiteral("user:%1:").arg(m_login)}}});
    settings.insert(QStringLiteral("vpn"), QVariantMap{{QStringLiteral("service-type"), serviceType},
                                                       {QStringLiteral("data"), QVariant::fromValue(data)},
                                                       {QStringLiteral("secrets"), QVariant::fromValue(secrets)}});
    // While the tunnel is up NetworkManager asks only its resolvers: a negative priority
    // leaves out every other profile's, and "~." routes every name to them.
    const QStringList everyName{QStringLiteral("~.")};
    settings.insert(QStringLiteral("ipv4"), QVariantMap{{QStringLiteral("method"), QStringLiteral("auto")},
                                                        {QStringLiteral("dns-priority"), -1},
                                                        {QStringLiteral("dns-search"), everyName}});
    // IPv6 is tunnelled when the server assigns it (its routes are in charon-nm's table, which
    // is looked up first); otherwise these two halves of the address space, more specific than
    // any default route, take it nowhere.
    MapList blackholes;
    for (const QString &half : {QStringLiteral("::"), QStringLiteral("8000::")}) {
        blackholes << QVariantMap{{QStringLiteral("dest"), half},
                                  {QStringLiteral("prefix"), 1u},
                                  {QStringLiteral("type"), QStringLiteral("blackhole")}};
    }
    settings.insert(QStringLiteral("ipv6"), QVariantMap{{QStringLiteral("method"), QStringLiteral("auto")},
                                                        {QStringLiteral("dns-priority"), -1},
                                                        {QStringLiteral("dns-search"), everyName},
                                                        {QStringLiteral("route-data"), QVariant::fromValue(blackholes)}});
    return QVariant::fromValue(settings);
}

QCoro::Task<void> NetworkManagerVpnFacility::connect(IkeEapConfig config)
{
    if (config.serverAddress.isEmpty() || config.username.isEmpty())
        throw VpnFacilityError(QStringLiteral("A VPN connection needs a server address and a user name"));
    if (!m_options.caCertificateFile.isEmpty() && !QFileInfo::exists(m_options.caCertificateFile))
        throw VpnFacilityError(
            QStringLiteral("The VPN CA certificate %1 does not exist").arg(m_options.caCertificateFile));
    QPointer<NetworkManagerVpnFacility> self(this);
    // While it runs, what NetworkManager lists may be the tunnel being replaced or nothing yet:
    // currentState() neither adopts nor cleans up meanwhile.
    ++m_connectsRunning;
    m_tunnelRequestsPending = true;
    const auto connectEnded = qScopeGuard([this, self] {
        if (!self)
            return;
        --m_connectsRunning;
        if (std::exchange(m_tunnelRequestsPending, false))
            Q_EMIT tunnelRequestsSent();
    });
    if (!m_initialised)
        co_await initialise();
    if (!self)
        co_return;
    // A block put up beside this connect resolves the server's name for both: the tunnel must
    // aim at the address the block lets through (a name may resolve to several).
    if (!m_resolvingFor.isEmpty() && m_resolvingFor == config.serverAddress) {
        // Its answer reaches this frame through a timer of the frame's own (see resolve()).
        QTimer resolved;
        resolved.setSingleShot(true);
        QObject::connect(this, &NetworkManagerVpnFacility::blockResolved, &resolved, [&resolved] { resolved.start(0); });
        resolved.start(20000);
        co_await resolved;
        if (!self)
            co_return;
    }
    if (m_state == FacilityState::Connecting || m_state == FacilityState::Disconnecting)
        throw VpnFacilityError(QStringLiteral("The VPN connection is busy; wait until it is up or down"));
    if (m_state == FacilityState::Connected && !m_active.isEmpty() && m_serverAddress == config.serverAddress)
        co_return;

    // A profile of ours may be left from an earlier run (or be up to another server): deleting
    // it also takes down whatever runs on it.
    const QString previousActive = std::exchange(m_active, QString());
    auto deletingStale = deleteStaleProfile(StaleProfile::Delete);
    co_await std::move(deletingStale);
    if (!self)
        co_return;
    if (!previousActive.isEmpty() && m_state != FacilityState::Disconnected)
        moveTo(FacilityState::Disconnected);

    m_lastFailure.clear();
    m_pluginFailure.clear();
    m_downAskedFor = false;
    m_serverAddress = config.serverAddress;
    const QDBusMessage add = request(kSettingsPath, kSettingsInterface, QStringLiteral("AddConnection2"),
                                     {settings(config), kAddInMemory | kAddBlockAutoconnect, QVariantMap()});
    auto dbusCall = call(add);
    const QDBusMessage added = co_await std::move(dbusCall);
    if (!self)
        co_return;
    m_profile = added.arguments().value(0).value<QDBusObjectPath>().path();

    m_activating = true;
    m_earlyStates.clear();
    const QDBusMessage activate = request(kPath, kInterface, QStringLiteral("ActivateConnection"),
                                          {QVariant::fromValue(QDBusObjectPath(m_profile)),
                                           QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                           QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    QDBusMessage activated;
    try {
        auto dbusCall2 = call(activate);
        if (std::exchange(m_tunnelRequestsPending, false))
            Q_EMIT tunnelRequestsSent();
        activated = co_await std::move(dbusCall2);
    } catch (const VpnFacilityError &) {
        if (self) {
            m_activating = false;
            m_background.start(deleteProfile(std::exchange(m_profile, QString())));
        }
        throw;
    }
    if (!self)
        co_return;
    m_activating = false;
    m_active = activated.arguments().value(0).value<QDBusObjectPath>().path();
    moveTo(FacilityState::Connecting);
    // Reports that overtook the answer to ActivateConnection.
    if (const auto early = m_earlyStates.constFind(m_active); early != m_earlyStates.constEnd())
        applyVpnState(early->first, early->second);
    m_earlyStates.clear();
}

QCoro::Task<void> NetworkManagerVpnFacility::disconnect()
{
    if (m_state == FacilityState::Disconnected || m_state == FacilityState::Error
        || m_state == FacilityState::Disconnecting)
        co_return;
    QPointer<NetworkManagerVpnFacility> self(this);
    // An attempt already ended (its verdict held, or nothing started): nothing to take down.
    if (m_active.isEmpty() || m_verdictHold->isActive()) {
        settleDown();
        co_return;
    }
    const FacilityState before = m_state;
    const QString active = m_active;
    moveTo(FacilityState::Disconnecting);
    const QDBusMessage deactivate = request(kPath, kInterface, QStringLiteral("DeactivateConnection"),
                                            {QVariant::fromValue(QDBusObjectPath(active))});
    try {
        auto dbusCall = call(deactivate);
        co_await std::move(dbusCall);
    } catch (const VpnFacilityError &error) {
        if (!self)
            throw;
        if (error.kind() == VpnFacilityError::Kind::PermissionDenied) {
            // The tunnel stays as it was.
            if (m_state == FacilityState::Disconnecting)
                moveTo(before);
            throw;
        }
        // Most likely no longer active: see below.
        qCWarning(lcNetworkManagerVpnFacility).noquote() << QStringLiteral("deactivate: ") + error.message();
    }
    if (!self || m_state != FacilityState::Disconnecting || m_active != active)
        co_return;
    // The disconnected report normally follows; a connection that is already gone sends none.
    const QDBusMessage getState = propertyRequest(active, kActiveInterface, QStringLiteral("State"));
    try {
        auto propertyRead = property(getState);
        co_await std::move(propertyRead);
    } catch (const VpnFacilityError &) {
        if (self && m_state == FacilityState::Disconnecting && m_active == active)
            settleDown();
    }
}

QCoro::Task<FacilityState> NetworkManagerVpnFacility::currentState()
{
    QPointer<NetworkManagerVpnFacility> self(this);
    if (!m_initialised)
        co_await initialise();
    if (!self)
        co_return FacilityState::Disconnected;
    const quint64 changesBefore = m_changes;
    const std::optional<ActiveVpn> found = co_await findOwnActive();
    if (!self)
        co_return FacilityState::Disconnected;
    // An attempt or a teardown of this facility's own is under way, or a report moved it on
    // while NetworkManager was asked: what the answer lists may be the tunnel being replaced.
    // The facility's own view answers, and nothing is adopted from the answer.
    if (m_connectsRunning > 0 || m_activating || m_changes != changesBefore || m_state == FacilityState::Disconnecting) {
        if (m_verdictHold->isActive() || m_connectsRunning > 0 || m_activating)
            co_return FacilityState::Connecting;
        co_return m_state;
    }
    FacilityState state = FacilityState::Disconnected;
    if (found) {
        m_active = found->active;
        m_profile = found->profile;
        if (found->vpnState == VpnActivated)
            state = FacilityState::Connected;
        else if (found->vpnState >= VpnPrepare && found->vpnState <= VpnIpConfigGet)
            state = FacilityState::Connecting;
        qCDebug(lcNetworkManagerVpnFacility).noquote()
            << QStringLiteral("found this user's VPN connection %1 (VPN state %2)").arg(m_active).arg(found->vpnState);
    } else if (m_state == FacilityState::Connecting) {
        state = FacilityState::Connecting;
    } else if (m_profile.isEmpty()) {
        // A profile left by a run that ended without cleaning up carries no tunnel; drop it.
        m_background.start(deleteStaleProfile(StaleProfile::DeleteUnlessConnecting));
    }
    // An attempt whose verdict is held is not over yet for the caller.
    if (m_verdictHold->isActive())
        state = FacilityState::Connecting;
    // The caller handles the answer as a report; follow it silently so later reports move on
    // from the state NetworkManager really has.
    if (m_state != FacilityState::Error)
        m_state = state;
    co_return state;
}

QCoro::Task<std::optional<NetworkManagerVpnFacility::ActiveVpn>> NetworkManagerVpnFacility::findOwnActive()
{
    QPointer<NetworkManagerVpnFacility> self(this);
    const QDBusMessage getActives = propertyRequest(kPath, kInterface, QStringLiteral("ActiveConnections"));
    auto propertyRead = property(getActives);
    const QVariant list = co_await std::move(propertyRead);
    const QList<QDBusObjectPath> actives = qdbus_cast<QList<QDBusObjectPath>>(list.value<QDBusArgument>());
    for (const QDBusObjectPath &active : actives) {
        if (!self)
            co_return std::nullopt;
        const QDBusMessage getUuid = propertyRequest(active.path(), kActiveInterface, QStringLiteral("Uuid"));
        QString uuid;
        try {
            auto propertyRead2 = property(getUuid);
            const QVariant value = co_await std::move(propertyRead2);
            uuid = value.toString();
        } catch (const VpnFacilityError &) {
            continue; // gone meanwhile
        }
        if (!self)
            co_return std::nullopt;
        if (uuid != m_uuid)
            continue;
        ActiveVpn found;
        found.active = active.path();
        try {
            const QDBusMessage getProfile =
                propertyRequest(active.path(), kActiveInterface, QStringLiteral("Connection"));
            auto propertyRead3 = property(getProfile);
            const QVariant profile = co_await std::move(propertyRead3);
            found.profile = profile.value<QDBusObjectPath>().path();
            const QDBusMessage getVpnState = propertyRequest(active.path(), kVpnInterface, QStringLiteral("VpnState"));
            auto propertyRead4 = property(getVpnState);
            const QVariant vpnState = co_await std::move(propertyRead4);
            found.vpnState = vpnState.toUInt();
        } catch (const VpnFacilityError &) {
            continue; // went down while being read
        }
        co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<void> NetworkManagerVpnFacility::deleteProfile(QString profile)
{
    if (profile.isEmpty())
        co_return;
    QPointer<NetworkManagerVpnFacility> self(this);
    QString refusal;
    try {
        auto dbusCall = call(request(profile, kProfileInterface, QStringLiteral("Delete"), {}));
        co_await std::move(dbusCall);
        co_return;
    } catch (const VpnFacilityError &error) {
        refusal = error.message();
    }
    if (!self)
        co_return;
    // Gone already: a clean-up of the same profile (the attempt's own, or the next attempt's
    // look for one left behind) came first, and that is what was asked for. Its refusal then
    // reads one of several ways ("does not exist", "was deleted" while polkit was asked), so
    // NetworkManager's list of profiles decides.
    try {
        auto listing = call(request(kSettingsPath, kSettingsInterface, QStringLiteral("ListConnections"), {}));
        const QDBusMessage listed = co_await std::move(listing);
        if (!self || !qdbus_cast<QList<QDBusObjectPath>>(listed.arguments().value(0)).contains(QDBusObjectPath(profile)))
            co_return;
    } catch (const VpnFacilityError &) {
        // Not known either way: the refusal is told.
    }
    if (self)
        qCWarning(lcNetworkManagerVpnFacility).noquote()
            << QStringLiteral("could not delete the VPN profile: ") + refusal;
}

QCoro::Task<void> NetworkManagerVpnFacility::deleteStaleProfile(StaleProfile how)
{
    QPointer<NetworkManagerVpnFacility> self(this);
    const QDBusMessage find = request(kSettingsPath, kSettingsInterface, QStringLiteral("GetConnectionByUuid"), {m_uuid});
    QString profile;
    try {
        auto dbusCall = call(find);
        const QDBusMessage found = co_await std::move(dbusCall);
        profile = found.arguments().value(0).value<QDBusObjectPath>().path();
    } catch (const VpnFacilityError &) {
        co_return; // none
    }
    if (!self)
        co_return;
    // A connect that started meanwhile may have made the profile just found.
    if (how == StaleProfile::DeleteUnlessConnecting && (m_connectsRunning > 0 || !m_profile.isEmpty()))
        co_return;
    if (m_profile == profile)
        m_profile.clear();
    auto deleting = deleteProfile(profile);
    co_await std::move(deleting);
}

void NetworkManagerVpnFacility::onVpnStateChanged(uint state, uint reason, const QDBusMessage &message)
{
    const QString path = message.path();
    if (!m_active.isEmpty() && path == m_active) {
        applyVpnState(state, reason);
    } else if (m_activating) {
        // A newer report replaces the older one for the same path: if prepare (1) and then failed
        // (6) arrive early, just the 6 is applied, which is enough to reach the right state.
        m_earlyStates.insert(path, qMakePair(state, reason));
    }
}

void NetworkManagerVpnFacility::onActiveStateChanged(uint state, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason)
    Q_EMIT activeStateChanged(message.path(), state);
}

void NetworkManagerVpnFacility::onPluginFailure(uint failure)
{
    if (m_state != FacilityState::Connecting) {
        if (failure == 0 && m_attemptEnded.isValid())
            qCInfo(lcNetworkManagerVpnFacility).noquote()
                << QStringLiteral("the VPN plug-in's login failure came %1 ms after the attempt ended, too late")
                       .arg(m_attemptEnded.elapsed());
        return;
    }
    // NMVpnPluginFailure. charon-nm may report a failed connection before the login failure it
    // ends in (measured with a wrong password); the login failure is the one that tells why.
    if (m_pluginFailure.startsWith(QLatin1String("login failed")))
        return;
    switch (failure) {
    case 0:
        m_pluginFailure = QStringLiteral("login failed: the server refused the user name or password");
        break;
    case 1:
        m_pluginFailure = QStringLiteral("the connection to the server failed");
        break;
    case 2:
        m_pluginFailure = QStringLiteral("the server's IP configuration was invalid");
        break;
    default:
        m_pluginFailure = QStringLiteral("the VPN plug-in failed (%1)").arg(failure);
        break;
    }
    qCWarning(lcNetworkManagerVpnFacility).noquote() << QStringLiteral("VPN plug-in failure: ") + m_pluginFailure;
    if (m_verdictHold->isActive() && failure == 0) {
        qCInfo(lcNetworkManagerVpnFacility).noquote()
            << QStringLiteral("the login failure came %1 ms after NetworkManager ended the attempt")
                   .arg(m_attemptEnded.elapsed());
        fail(m_pluginFailure);
    }
}

void NetworkManagerVpnFacility::applyVpnState(uint state, uint reason)
{
    qCDebug(lcNetworkManagerVpnFacility).noquote() << QStringLiteral("VPN state %1, reason %2").arg(state).arg(reason);
    switch (state) {
    case VpnPrepare:
    case VpnNeedAuth:
    case VpnConnect:
    case VpnIpConfigGet:
        if (m_state == FacilityState::Disconnected || m_state == FacilityState::Error)
            moveTo(FacilityState::Connecting);
        break;
    case VpnActivated:
        // NetworkManager shows a VPN it is taking down as activated, with the reason it goes
        // down for (seen when an attempt that was not up yet is deactivated): that is no tunnel.
        if (reason > kReasonNone)
            break;
        moveTo(FacilityState::Connected);
        break;
    case VpnFailed:
        endAttempt(reason);
        break;
    case VpnDisconnected:
        // NM_VPN_CONNECTION_STATE_REASON_USER_DISCONNECTED: this client, or the desktop's menu.
        m_downAskedFor = reason == kReasonUserDisconnected;
        if (m_state == FacilityState::Connecting)
            endAttempt(reason);
        else
            settleDown();
        break;
    default:
        break;
    }
}

void NetworkManagerVpnFacility::endAttempt(uint reason)
{
    // A reason of NetworkManager's own, or the plug-in's login failure, tells why at once.
    if (reason > 1 || m_pluginFailure.startsWith(QLatin1String("login failed"))) {
        fail(reason <= 1 ? m_pluginFailure : reasonInWords(reason));
        return;
    }
    // "Unknown reason" (a wrong password reads so too): the plug-in's word may still be on its
    // way. The failed report and the disconnected one that follows it hold the same verdict.
    if (m_verdictHold->isActive())
        return;
    m_heldReason = reason;
    m_attemptEnded.start();
    m_verdictHold->start(lateLoginFailure);
}

void NetworkManagerVpnFacility::concludeHeldAttempt()
{
    if (m_state != FacilityState::Connecting)
        return;
    fail(m_pluginFailure.isEmpty() ? reasonInWords(m_heldReason) : m_pluginFailure);
}

bool NetworkManagerVpnFacility::lastFailureRefusedCredentials() const
{
    // Reason 10 from NetworkManager, or the plug-in's own login failure (NetworkManager itself
    // often says "unknown reason" for a wrong password).
    return m_lastFailure.startsWith(QLatin1String("login failed"));
}

void NetworkManagerVpnFacility::fail(const QString &why)
{
    if (!m_verdictHold->isActive())
        m_attemptEnded.start();
    m_verdictHold->stop();
    m_lastFailure = why;
    qCWarning(lcNetworkManagerVpnFacility).noquote() << QStringLiteral("connection attempt failed: ") + why;
    moveTo(FacilityState::Error);
    settleDown();
}

void NetworkManagerVpnFacility::settleDown()
{
    m_verdictHold->stop();
    m_active.clear();
    moveTo(FacilityState::Disconnected);
    m_background.start(deleteProfile(std::exchange(m_profile, QString())));
}

void NetworkManagerVpnFacility::onNetworkManagerGone()
{
    m_initialised = false;
    m_verdictHold->stop();
    if (m_state == FacilityState::Disconnected)
        return;
    m_active.clear();
    m_profile.clear(); // in memory only: gone with NetworkManager
    m_lastFailure = QStringLiteral("service failed: NetworkManager stopped");
    qCWarning(lcNetworkManagerVpnFacility, "lost NetworkManager");
    moveTo(FacilityState::Error);
    moveTo(FacilityState::Disconnected);
}

void NetworkManagerVpnFacility::moveTo(FacilityState state)
{
    if (state == m_state)
        return;
    m_state = state;
    ++m_changes;
    Q_EMIT stateChanged(state);
}

// --- the kill switch -------------------------------------------------------------------------

QVariant NetworkManagerVpnFacility::blockSettings(const QList<QHostAddress> &servers) const
{
    const auto rule = [](int family, uint priority) {
        return QVariantMap{{QStringLiteral("family"), family}, {QStringLiteral("priority"), priority}};
    };
    MapList rules4;
    MapList rules6;
    // What the tunnel needs: IKE (UDP 500, 4500 once NAT is detected) and ESP to the server.
    for (const QHostAddress &server : servers) {
        const bool inet6 = server.protocol() == QAbstractSocket::IPv6Protocol;
        const int family = inet6 ? kFamilyInet6 : kFamilyInet;
        MapList &rules = inet6 ? rules6 : rules4;
        QVariantMap toServer = rule(family, blockRulePriority);
        toServer.insert(QStringLiteral("to"), server.toString());
        toServer.insert(QStringLiteral("to-len"), QVariant::fromValue(uchar(inet6 ? 128 : 32)));
        toServer.insert(QStringLiteral("table"), kMainTable);
        for (const ushort port : {ushort(500), ushort(4500)}) {
            QVariantMap ike = toServer;
            ike.insert(QStringLiteral("ipproto"), QVariant::fromValue(kProtoUdp));
            ike.insert(QStringLiteral("dport-start"), QVariant::fromValue(port));
            ike.insert(QStringLiteral("dport-end"), QVariant::fromValue(port));
            rules << ike;
        }
        QVariantMap esp = toServer;
        esp.insert(QStringLiteral("ipproto"), QVariant::fromValue(kProtoEsp));
        rules << esp;
    }
    // The attached networks: the main table's routes except its default ones ("suppress a
    // prefix length of 0"); then nothing at all.
    for (const auto &[family, rules] : {std::pair{kFamilyInet, &rules4}, std::pair{kFamilyInet6, &rules6}}) {
        QVariantMap local = rule(family, blockRulePriority + 1);
        local.insert(QStringLiteral("table"), kMainTable);
        local.insert(QStringLiteral("suppress-prefixlength"), 0);
        QVariantMap nowhere = rule(family, blockRulePriority + 2);
        nowhere.insert(QStringLiteral("action"), QVariant::fromValue(kRuleBlackhole));
        *rules << local << nowhere;
    }

    SettingsMap settings;
    settings.insert(QStringLiteral("connection"),
                    QVariantMap{{QStringLiteral("id"), blockName},
                                {QStringLiteral("uuid"), m_blockUuid},
                                {QStringLiteral("type"), QStringLiteral("bridge")},
                                {QStringLiteral("interface-name"), m_blockInterface},
                                {QStringLiteral("autoconnect"), false},
                                {QStringLiteral("permissions"), QStringList{QStringLiteral("user:%1:").arg(m_login)}}});
    settings.insert(QStringLiteral("bridge"), QVariantMap{{QStringLiteral("stp"), false}});
    // A bridge without ports has no carrier and carries nothing; it only holds the rules, which
    // NetworkManager installs even with no IP configuration on it (measured with 1.42: at once,
    // for both families, also where IPv6 is turned off). An address would cost two seconds of
    // address announcement before the profile counts as up.
    settings.insert(QStringLiteral("ipv4"), QVariantMap{{QStringLiteral("method"), QStringLiteral("disabled")},
                                                        {QStringLiteral("routing-rules"), QVariant::fromValue(rules4)}});
    settings.insert(QStringLiteral("ipv6"), QVariantMap{{QStringLiteral("method"), QStringLiteral("disabled")},
                                                        {QStringLiteral("routing-rules"), QVariant::fromValue(rules6)}});
    return QVariant::fromValue(settings);
}

QCoro::Task<QList<QHostAddress>> NetworkManagerVpnFacility::resolve(QString host)
{
    const QHostAddress literal(host);
    if (!literal.isNull())
        co_return QList<QHostAddress>{literal};
    QList<QHostAddress> found;
    // Ends the wait: at the answer, or after this limit. A frame that goes away takes the
    // timer with it, and with it the answer's receiver.
    QTimer done;
    done.setSingleShot(true);
    done.start(15000);
    QHostInfo::lookupHost(host, &done, [&found, &done](const QHostInfo &info) {
        if (info.error() == QHostInfo::NoError)
            found = info.addresses();
        done.start(0);
    });
    co_await done;
    co_return found;
}

QCoro::Task<QString> NetworkManagerVpnFacility::profileByUuid(QString uuid)
{
    const QDBusMessage find = request(kSettingsPath, kSettingsInterface, QStringLiteral("GetConnectionByUuid"), {uuid});
    try {
        auto dbusCall = call(find);
        const QDBusMessage found = co_await std::move(dbusCall);
        co_return found.arguments().value(0).value<QDBusObjectPath>().path();
    } catch (const VpnFacilityError &error) {
        if (error.kind() == VpnFacilityError::Kind::PermissionDenied)
            throw;
    }
    co_return QString(); // none
}

QCoro::Task<QString> NetworkManagerVpnFacility::activeByUuid(QString uuid)
{
    QPointer<NetworkManagerVpnFacility> self(this);
    const QDBusMessage getActives = propertyRequest(kPath, kInterface, QStringLiteral("ActiveConnections"));
    auto propertyRead = property(getActives);
    const QVariant list = co_await std::move(propertyRead);
    const QList<QDBusObjectPath> actives = qdbus_cast<QList<QDBusObjectPath>>(list.value<QDBusArgument>());
    for (const QDBusObjectPath &active : actives) {
        if (!self)
            co_return QString();
        const QDBusMessage getUuid = propertyRequest(active.path(), kActiveInterface, QStringLiteral("Uuid"));
        try {
            auto propertyRead2 = property(getUuid);
            const QVariant value = co_await std::move(propertyRead2);
            if (value.toString() == uuid)
                co_return active.path();
        } catch (const VpnFacilityError &) {
            // gone meanwhile
        }
    }
    co_return QString();
}

QCoro::Task<void> NetworkManagerVpnFacility::waitUntilActivated(QString active)
{
    using namespace std::chrono_literals;
    QPointer<NetworkManagerVpnFacility> self(this);
    // The state now, then its reports: nothing runs in between that could miss one. The bridge
    // is up within milliseconds; the limit bounds a NetworkManager that hangs.
    const QDBusMessage getState = propertyRequest(active, kActiveInterface, QStringLiteral("State"));
    uint state = kActiveDeactivated;
    try {
        auto propertyRead = property(getState);
        const QVariant value = co_await std::move(propertyRead);
        state = value.toUInt();
    } catch (const VpnFacilityError &) {
        // the active connection is gone: it failed
    }
    if (!self)
        co_return;
    // Reports reach this frame through a connection to a timer of its own, so both end with the
    // frame; a burst of reports (the tunnel's own come at the same moment) ends one wait.
    QTimer reported;
    reported.setSingleShot(true);
    QObject::connect(this, &NetworkManagerVpnFacility::activeStateChanged, &reported,
                     [&state, &reported, active](const QString &path, uint report) {
                         if (path != active)
                             return;
                         state = report;
                         reported.start(0);
                     });
    QElapsedTimer waited;
    waited.start();
    while (state != kActiveActivated && state != kActiveDeactivating && state != kActiveDeactivated) {
        const auto left = std::chrono::milliseconds(1000 - waited.elapsed());
        if (left <= 0ms)
            break;
        reported.start(left);
        co_await reported;
        if (!self)
            co_return;
    }
    if (state == kActiveActivated)
        co_return;
    throw VpnFacilityError(
        QStringLiteral("NetworkManager did not bring up the profile \"%1\" that blocks traffic outside the tunnel")
            .arg(blockName));
}

QCoro::Task<void> NetworkManagerVpnFacility::blockOutsideTunnel(QString serverAddress)
{
    QPointer<NetworkManagerVpnFacility> self(this);
    if (serverAddress.isEmpty())
        throw VpnFacilityError(QStringLiteral("Traffic outside the tunnel can only be blocked for a known VPN server"));
    m_blockSteps.start();
    if (!m_initialised)
        co_await initialise();
    if (!self)
        co_return;
    // The server's addresses are looked up now, while the network's resolver is still reachable.
    // A connect asked for meanwhile waits for them (see connect()).
    m_resolvingFor = serverAddress;
    auto resolving = resolve(serverAddress);
    const QList<QHostAddress> servers = co_await std::move(resolving);
    if (!self)
        co_return;
    m_resolvingFor.clear();
    if (servers.isEmpty()) {
        Q_EMIT blockResolved();
        throw VpnFacilityError(
            QStringLiteral("The VPN server %1 could not be found, so traffic outside the tunnel cannot be blocked")
                .arg(serverAddress));
    }
    if (QHostAddress(serverAddress).isNull()) {
        m_blockedHost = serverAddress;
        m_blockedAddress = servers.constFirst();
    } else {
        m_blockedHost.clear();
        m_blockedAddress.clear();
    }
    Q_EMIT blockResolved();
    if (!self)
        co_return;
    // NetworkManager handles one request at a time: the block's (its profile added and
    // activated) would hold up the tunnel's by their own length. So a tunnel asked for together
    // with this block sends its requests first, and the block's follow while charon-nm runs the
    // IKE exchange; the tunnel counts as connected only once the block is confirmed.
    QTimer tunnelFirst;
    tunnelFirst.setSingleShot(true);
    QObject::connect(this, &NetworkManagerVpnFacility::tunnelRequestsSent, &tunnelFirst,
                     [&tunnelFirst] { tunnelFirst.start(0); });
    tunnelFirst.start(0); // a connect asked for beside this block begins meanwhile
    co_await tunnelFirst;
    if (!self)
        co_return;
    if (m_tunnelRequestsPending) {
        tunnelFirst.start(tunnelRequestsWait);
        co_await tunnelFirst;
        if (!self)
            co_return;
    }
    m_blockSteps.mark("the tunnel's requests sent");
    const QVariant wanted = blockSettings(servers);
    m_blockSteps.mark("server address known, profile written");

    auto looking = profileByUuid(m_blockUuid);
    const QString existing = co_await std::move(looking);
    if (!self)
        co_return;
    m_blockSteps.mark("profile looked up (GetConnectionByUuid)");
    QString profile = existing;
    QString active;
    bool added = false;
    try {
        if (profile.isEmpty()) {
            const QDBusMessage add = request(kSettingsPath, kSettingsInterface, QStringLiteral("AddConnection2"),
                                             {wanted, kAddInMemory | kAddBlockAutoconnect, QVariantMap()});
            auto adding = call(add);
            const QDBusMessage reply = co_await std::move(adding);
            if (!self)
                co_return;
            profile = reply.arguments().value(0).value<QDBusObjectPath>().path();
            added = true;
            m_blockSteps.mark("profile added (AddConnection2)");
        } else {
            // Another server (or a block left by an earlier run): the same profile, new rules.
            const QDBusMessage update = request(profile, kProfileInterface, QStringLiteral("Update2"),
                                                {wanted, kUpdateInMemory | kUpdateBlockAutoconnect, QVariantMap()});
            auto updating = call(update);
            co_await std::move(updating);
            if (!self)
                co_return;
            auto findingActive = activeByUuid(m_blockUuid);
            active = co_await std::move(findingActive);
            if (!self)
                co_return;
            m_blockSteps.mark("profile updated (Update2), its activation looked up");
        }
        if (active.isEmpty()) {
            const QDBusMessage activate = request(kPath, kInterface, QStringLiteral("ActivateConnection"),
                                                  {QVariant::fromValue(QDBusObjectPath(profile)),
                                                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
            auto activating = call(activate);
            const QDBusMessage reply = co_await std::move(activating);
            if (!self)
                co_return;
            active = reply.arguments().value(0).value<QDBusObjectPath>().path();
            m_blockSteps.mark("activation asked for (ActivateConnection)");
        } else {
            // Up already: the new rules replace the old ones in place, with no moment unblocked.
            const QDBusMessage findDevice =
                request(kPath, kInterface, QStringLiteral("GetDeviceByIpIface"), {m_blockInterface});
            auto finding = call(findDevice);
            const QDBusMessage device = co_await std::move(finding);
            if (!self)
                co_return;
            const QDBusMessage reapply =
                request(device.arguments().value(0).value<QDBusObjectPath>().path(), kDeviceInterface,
                        QStringLiteral("Reapply"),
                        {QVariant::fromValue(SettingsMap()), QVariant::fromValue(quint64(0)), 0u});
            auto reapplying = call(reapply);
            co_await std::move(reapplying);
            if (!self)
                co_return;
            m_blockSteps.mark("rules reapplied (GetDeviceByIpIface, Reapply)");
        }
        auto activated = waitUntilActivated(active);
        co_await std::move(activated);
        if (self)
            m_blockSteps.mark("activated: rules in place (StateChanged)");
    } catch (const VpnFacilityError &) {
        // Nothing half done stays behind: a profile this call added goes again.
        if (self && added)
            m_background.start(deleteProfile(profile));
        throw;
    }
    if (!self)
        co_return;
    qCInfo(lcNetworkManagerVpnFacility).noquote()
        << QStringLiteral("traffic outside the tunnel is blocked; IKE and ESP may reach %1").arg(serverAddress);
}

QCoro::Task<void> NetworkManagerVpnFacility::liftBlock()
{
    QPointer<NetworkManagerVpnFacility> self(this);
    if (!m_initialised)
        co_await initialise();
    if (!self)
        co_return;
    auto looking = profileByUuid(m_blockUuid);
    const QString profile = co_await std::move(looking);
    if (!self || profile.isEmpty())
        co_return;
    // Deleting the profile takes it down, and its rules with it.
    const QDBusMessage remove = request(profile, kProfileInterface, QStringLiteral("Delete"), {});
    auto removing = call(remove);
    co_await std::move(removing);
    if (!self)
        co_return;
    m_blockedHost.clear();
    m_blockedAddress.clear();
    qCInfo(lcNetworkManagerVpnFacility, "the block of traffic outside the tunnel is lifted");
}

QCoro::Task<bool> NetworkManagerVpnFacility::blockInForce()
{
    QPointer<NetworkManagerVpnFacility> self(this);
    if (!m_initialised)
        co_await initialise();
    if (!self)
        co_return false;
    auto finding = activeByUuid(m_blockUuid);
    const QString active = co_await std::move(finding);
    if (!self || active.isEmpty())
        co_return false;
    const QDBusMessage getState = propertyRequest(active, kActiveInterface, QStringLiteral("State"));
    try {
        auto propertyRead = property(getState);
        const QVariant state = co_await std::move(propertyRead);
        co_return state.toUInt() == kActiveActivated;
    } catch (const VpnFacilityError &) {
        co_return false; // gone meanwhile
    }
}

} // namespace veln
