#include "plugins/vici_vpn_facility.h"

#include "platform/vpn_facility_error.h"
#include "utils/log_category.h"

#include <QCoroSignal>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcViciVpnFacility, "ViciVpnFacility")

const QByteArray kSecretId = QByteArrayLiteral("veln-vpn-eap");
const char *const kEvents[] = {"ike-updown", "child-updown", "ike-rekey", "child-rekey", "log"};
constexpr int kFailureLines = 4;
// Bounded wait for a graceful DELETE; after it charon drops the SA without the peer's answer.
constexpr int kTerminateTimeoutMs = 3000;
// Pauses between tries to reach charon again after it went away: a restart by its service
// manager takes well under a second; a charon that stays away costs one failed connect per 10 s.
constexpr int kReopenFirstMs = 250;
constexpr int kReopenMostMs = 10000;

bool succeeded(const ViciMessage &answer)
{
    return answer.value("success") == "yes";
}

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

ViciVpnFacility::ViciVpnFacility(Options options, QObject *parent)
    : VpnFacility(parent)
    , m_options(std::move(options))
    , m_commands(new ViciConnection(this))
    , m_initiator(new ViciConnection(this))
    , m_events(new ViciConnection(this))
{
    QObject::connect(m_events, &ViciConnection::eventReceived, this, &ViciVpnFacility::onEvent);
    for (ViciConnection *connection : {m_commands, m_initiator, m_events})
        QObject::connect(connection, &ViciConnection::closed, this, &ViciVpnFacility::onConnectionLost);
    m_reopenTimer.setSingleShot(true);
    // The task runs on by itself: it checks a QPointer after every suspension.
    QObject::connect(&m_reopenTimer, &QTimer::timeout, this, [this] { reopen(); });
}

QCoro::Task<void> ViciVpnFacility::initialise()
{
    co_await ensureOpen();
    co_await loadTrustAnchors();
}

QCoro::Task<void> ViciVpnFacility::ensureOpen()
{
    QPointer<ViciVpnFacility> self(this);
    while (m_opening) {
        auto ended = qCoro(this, &ViciVpnFacility::openingEnded);
        co_await std::move(ended);
        if (!self)
            co_return;
    }
    if (m_open)
        co_return;
    m_opening = true;
    try {
        auto opening = m_commands->open(m_options.socketPath);
        co_await std::move(opening);
        auto opening2 = m_initiator->open(m_options.socketPath);
        co_await std::move(opening2);
        auto opening3 = m_events->open(m_options.socketPath);
        co_await std::move(opening3);
        auto viciRequest = m_commands->request("version");
        const ViciMessage version = co_await std::move(viciRequest);
        if (!self)
            co_return;
        qCInfo(lcViciVpnFacility).noquote()
            << QStringLiteral("using %1 %2 on %3")
                   .arg(text(version.value("daemon")), text(version.value("version")), m_commands->socketPath());
        for (const char *event : kEvents) {
            auto registering = m_events->registerEvent(event);
            co_await std::move(registering);
        }
    } catch (const ViciConnectionError &error) {
        if (self) {
            for (ViciConnection *connection : {m_commands, m_initiator, m_events})
                connection->close();
            m_opening = false;
            Q_EMIT openingEnded();
        }
        throw VpnFacilityError(error.message());
    }
    if (!self)
        co_return;
    m_open = true;
    m_opening = false;
    m_reopenTimer.stop();
    m_reopenDelayMs = 0;
    Q_EMIT openingEnded();
}

QCoro::Task<void> ViciVpnFacility::reopen()
{
    QPointer<ViciVpnFacility> self(this);
    try {
        auto opening = ensureOpen();
        co_await std::move(opening);
    } catch (const VpnFacilityError &) {
        if (self && !m_open) {
            m_reopenDelayMs = std::min(m_reopenDelayMs * 2, kReopenMostMs);
            m_reopenTimer.start(m_reopenDelayMs);
        }
        co_return;
    }
    if (!self || m_state == FacilityState::Connecting || m_state == FacilityState::Disconnecting)
        co_return; // a request made meanwhile settles the state itself
    // An up or down event that arrives while list-sas runs is newer than its answer.
    const quint64 eventsBefore = m_updownEvents;
    std::optional<ViciMessage> sa;
    try {
        auto finding = findSa();
        sa = co_await std::move(finding);
    } catch (const VpnFacilityError &) {
        co_return; // charon went away again; the loss starts the next round
    }
    if (!self || m_updownEvents != eventsBefore || m_state == FacilityState::Connecting
        || m_state == FacilityState::Disconnecting)
        co_return;
    if (!sa) {
        moveTo(FacilityState::Disconnected);
        co_return;
    }
    m_ikeUniqueId = sa->value("uniqueid");
    m_serverAddress = text(sa->value("remote-host"));
    moveTo(stateOf(*sa));
}

QCoro::Task<void> ViciVpnFacility::loadTrustAnchors()
{
    if (m_anchorsLoaded)
        co_return;
    if (!m_options.caCertificateFile.isEmpty()) {
        QFile file(m_options.caCertificateFile);
        if (!file.open(QIODevice::ReadOnly))
            throw VpnFacilityError(QStringLiteral("Cannot read the VPN CA certificate %1: %2")
                                       .arg(m_options.caCertificateFile, file.errorString()));
        m_caPem = file.readAll();
        if (QSslCertificate::fromData(m_caPem, QSsl::Pem).isEmpty())
            throw VpnFacilityError(
                QStringLiteral("The VPN CA certificate %1 holds no PEM certificate").arg(m_options.caCertificateFile));
        m_anchorsLoaded = true;
        co_return;
    }
    // Without a configured CA the server must chain to the system's CAs. charon does not read
    // them by itself, so they are handed over as trust anchors once.
    QPointer<ViciVpnFacility> self(this);
    const QList<QSslCertificate> anchors = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate &anchor : anchors) {
        ViciMessage cert;
        cert.set("type", "X509");
        cert.set("flag", "CA");
        cert.set("data", anchor.toPem());
        auto viciRequest = m_commands->request("load-cert", cert);
        const ViciMessage answer = co_await std::move(viciRequest);
        if (!self)
            co_return;
        if (!succeeded(answer))
            qCWarning(lcViciVpnFacility).noquote()
                << QStringLiteral("charon did not take a system CA: ") + text(answer.value("errmsg"));
    }
    m_anchorsLoaded = true;
}

ViciMessage ViciVpnFacility::connectionDefinition(const IkeEapConfig &config) const
{
    ViciMessage message;
    ViciMessage &conn = message.section(connectionName);
    conn.set("version", "2");
    conn.setList("remote_addrs", {config.serverAddress.toUtf8()});
    conn.setList("vips", {"0.0.0.0", "::"});
    conn.set("keyingtries", "1");
    if (m_options.dpdDelaySeconds > 0)
        conn.set("dpd_delay", QByteArray::number(m_options.dpdDelaySeconds) + "s");
    ViciMessage &local = conn.section("local-eap");
    local.set("auth", "eap-mschapv2");
    local.set("eap_id", config.username.toUtf8());
    ViciMessage &remote = conn.section("remote-cert");
    remote.set("auth", "pubkey");
    remote.set("id", config.serverAddress.toUtf8());
    if (!m_caPem.isEmpty())
        remote.setList("cacerts", {m_caPem});
    ViciMessage &child = conn.section("children").section(connectionName);
    child.setList("remote_ts", {"0.0.0.0/0", "::/0"});
    child.set("dpd_action", "clear");
    child.set("close_action", "none");
    child.set("start_action", "none");
    return message;
}

QCoro::Task<void> ViciVpnFacility::connect(IkeEapConfig config)
{
    if (config.serverAddress.isEmpty() || config.username.isEmpty())
        throw VpnFacilityError(QStringLiteral("A VPN connection needs a server address and a user name"));
    QPointer<ViciVpnFacility> self(this);
    co_await ensureOpen();
    co_await loadTrustAnchors();
    if (!self)
        co_return;
    if (m_state == FacilityState::Connecting || m_state == FacilityState::Disconnecting)
        throw VpnFacilityError(QStringLiteral("The VPN connection is busy; wait until it is up or down"));

    // An SA may be left from an earlier run or another tool. Reuse it when it already is the
    // tunnel asked for (a second initiate would be refused as a duplicate), else take it down.
    if (const std::optional<ViciMessage> sa = co_await findSa()) {
        if (!self)
            co_return;
        const FacilityState existing = stateOf(*sa);
        if (existing == FacilityState::Connected && text(sa->value("remote-host")) == config.serverAddress) {
            m_ikeUniqueId = sa->value("uniqueid");
            moveTo(FacilityState::Connected);
            co_return;
        }
        ViciMessage terminate;
        terminate.set("ike", connectionName);
        terminate.set("force", "yes");
        terminate.set("timeout", QByteArray::number(kTerminateTimeoutMs));
        auto viciRequest = m_commands->request("terminate", terminate);
        co_await std::move(viciRequest);
        if (!self)
            co_return;
    }
    // Loaded every time, never taken as still there: another client of this charon (a second
    // instance of the application) may have loaded its own server and secret under the same
    // names since, and charon would initiate that one. Both are one short round trip.
    const ViciMessage definition = connectionDefinition(config);
    auto viciRequest2 = m_commands->request("load-conn", definition);
    const ViciMessage loaded = co_await std::move(viciRequest2);
    if (!self)
        co_return;
    if (!succeeded(loaded))
        throw VpnFacilityError(QStringLiteral("charon refused the VPN configuration: ") + text(loaded.value("errmsg")));

    ViciMessage secret; // the EAP secret exists only in this message and in charon's memory
    secret.set("id", kSecretId);
    secret.set("type", "EAP");
    secret.set("data", config.password.toUtf8());
    secret.setList("owners", {config.username.toUtf8()});
    auto viciRequest3 = m_commands->request("load-shared", secret);
    const ViciMessage shared = co_await std::move(viciRequest3);
    if (!self)
        co_return;
    if (!succeeded(shared))
        throw VpnFacilityError(QStringLiteral("charon refused the VPN credentials: ") + text(shared.value("errmsg")));

    // Before the initiate: IPv6 must not leave in clear while the tunnel comes up.
    auto blockingIpv6 = installIpv6Block();
    co_await std::move(blockingIpv6);
    if (!self)
        co_return;

    m_serverAddress = config.serverAddress;
    m_username = config.username;
    m_failureLog.clear();
    m_lastFailure.clear();
    m_ikeUniqueId.clear();
    m_cancelRequested = false;
    m_initiating = true;
    const quint64 attempt = ++m_attempt;
    moveTo(FacilityState::Connecting);
    // Fire-and-forget: the answer arrives only when the whole exchange is over, and connect()
    // completes as soon as charon has the request. The task holds no reference that can dangle
    // (it checks a QPointer after its only suspension) and ends with the answer.
    runInitiate(attempt);
}

QCoro::Task<void> ViciVpnFacility::runInitiate(quint64 attempt)
{
    QPointer<ViciVpnFacility> self(this);
    ViciMessage request;
    request.set("child", connectionName);
    request.set("ike", connectionName);
    request.set("timeout", QByteArray::number(m_options.initiateTimeoutMs));
    request.set("init-limits", "no");
    ViciMessage answer;
    try {
        auto viciRequest = m_initiator->request("initiate", request);
        answer = co_await std::move(viciRequest);
    } catch (const ViciConnectionError &error) {
        answer.set("success", "no");
        answer.set("errmsg", error.message().toUtf8());
    }
    if (!self || attempt != m_attempt)
        co_return;

    if (succeeded(answer)) {
        m_initiating = false;
        if (m_state == FacilityState::Connecting) {
            moveTo(FacilityState::Connected);
        } else if (m_state == FacilityState::Disconnecting && m_cancelRequested) {
            // The terminate overtook the initiate and found nothing; take the new SA down now.
            try {
                auto terminating = terminateSa(kTerminateTimeoutMs);
                co_await std::move(terminating);
            } catch (const VpnFacilityError &error) {
                if (self)
                    qCWarning(lcViciVpnFacility).noquote()
                        << QStringLiteral("terminate after a cancelled attempt failed: ") + error.message();
            }
        }
        co_return;
    }

    // Another client of this charon (a second instance of the application) may have brought
    // a tunnel up under the same name meanwhile: charon then refuses this attempt (a duplicate,
    // or its definition met the other's secret). What this instance reports is the tunnel that
    // charon holds under the name, as its up and down events are read: that SA is the answer,
    // to whichever server it goes. Reporting none, or taking it down, would be false for both
    // instances, and whether it did would depend on whether its up event came before this answer.
    if (m_state == FacilityState::Connecting || m_state == FacilityState::Connected) {
        std::optional<ViciMessage> sa;
        try {
            sa = co_await findSa();
        } catch (const std::exception &) {
        }
        if (!self || attempt != m_attempt)
            co_return;
        if (sa && stateOf(*sa) == FacilityState::Connected) {
            const QString server = text(sa->value("remote-host"));
            qCWarning(lcViciVpnFacility).noquote()
                << ((server == m_serverAddress
                         ? QStringLiteral("connection attempt refused, the tunnel asked for is up: ")
                         : QStringLiteral("connection attempt refused, a tunnel to ") + server
                               + QStringLiteral(" is up under the same name: "))
                    + failureReason(answer.value("errmsg")));
            m_initiating = false;
            m_ikeUniqueId = sa->value("uniqueid");
            if (m_state != FacilityState::Connected)
                moveTo(FacilityState::Connected);
            co_return;
        }
    }

    // Still initiating while the reason is read: the down events it may bring in must not
    // settle the state before the error is reported.
    m_lastFailure = failureReason(answer.value("errmsg"));
    m_initiating = false;
    qCWarning(lcViciVpnFacility).noquote() << QStringLiteral("connection attempt failed: ") + m_lastFailure;
    if (m_options.initiateTimeoutMs > 0 && m_commands->isOpen()) {
        // A finite initiate timeout does not stop charon's attempt; stop it here.
        ViciMessage terminate;
        terminate.set("ike", connectionName);
        terminate.set("force", "yes");
        terminate.set("timeout", "-1");
        auto viciRequest2 = m_commands->request("terminate", terminate);
        co_await std::move(viciRequest2);
        if (!self)
            co_return;
    }
    if (m_state == FacilityState::Connecting)
        moveTo(FacilityState::Error);
    moveTo(FacilityState::Disconnected);
}

QCoro::Task<void> ViciVpnFacility::disconnect()
{
    auto terminating = takeDown(kTerminateTimeoutMs);
    co_await std::move(terminating);
}

QCoro::Task<void> ViciVpnFacility::dropDeadTunnel()
{
    // With a wait, charon queues its DELETE behind whatever exchange is under way (a MOBIKE
    // update to a server that lost the SA retransmits for seconds) and drops the SA only when
    // the wait is over; without one it drops the SA and reports it down at once.
    auto terminating = takeDown(-1);
    co_await std::move(terminating);
}

QCoro::Task<void> ViciVpnFacility::takeDown(int waitForPeerMs)
{
    if (m_state == FacilityState::Disconnected || m_state == FacilityState::Error) {
        // The tunnel is gone, but an IPv6 block may be left in charon by a run that was killed
        // while connected: the user's Disconnect must not leave IPv6 dropped.
        if (m_commands->isOpen()) {
            auto removing = removeIpv6Block();
            co_await std::move(removing);
        }
        co_return;
    }
    if (m_state == FacilityState::Disconnecting)
        co_return;
    QPointer<ViciVpnFacility> self(this);
    co_await ensureOpen();
    if (!self)
        co_return;
    moveTo(FacilityState::Disconnecting);
    m_cancelRequested = m_initiating;
    auto terminating = terminateSa(waitForPeerMs);
    co_await std::move(terminating);
}

QCoro::Task<void> ViciVpnFacility::terminateSa(int waitForPeerMs)
{
    QPointer<ViciVpnFacility> self(this);
    ViciMessage terminate;
    terminate.set("ike", connectionName);
    terminate.set("force", "yes");
    terminate.set("timeout", QByteArray::number(waitForPeerMs));
    ViciMessage answer;
    try {
        auto viciRequest = m_commands->request("terminate", terminate);
        answer = co_await std::move(viciRequest);
    } catch (const ViciConnectionError &error) {
        throw VpnFacilityError(error.message());
    }
    if (!self)
        co_return;
    // Settling (list-sas) is not part of taking the request; it runs on without the caller,
    // checking a QPointer after each suspension.
    settleAfterTerminate(answer);
}

QCoro::Task<void> ViciVpnFacility::settleAfterTerminate(ViciMessage answer)
{
    QPointer<ViciVpnFacility> self(this);
    if (m_state != FacilityState::Disconnecting || m_initiating)
        co_return; // down events already settled it, or initiate's answer will
    if (!succeeded(answer))
        qCWarning(lcViciVpnFacility).noquote() << QStringLiteral("terminate: ") + text(answer.value("errmsg"));
    // A terminated SA normally reports its down events before this answer; an SA that never
    // got that far (or a peer that is gone) may not. Ask charon what is left.
    std::optional<ViciMessage> sa;
    try {
        sa = co_await findSa();
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcViciVpnFacility).noquote()
                << QStringLiteral("list-sas after terminate failed: ") + QString::fromUtf8(error.what());
    }
    if (!self || m_state != FacilityState::Disconnecting || m_initiating)
        co_return;
    if (!sa)
        moveTo(FacilityState::Disconnected);
}

QCoro::Task<std::optional<ViciMessage>> ViciVpnFacility::findSa()
{
    ViciMessage filter;
    filter.set("ike", connectionName);
    QList<ViciMessage> sas;
    try {
        auto listing = m_commands->streamedRequest("list-sas", "list-sa", filter);
        sas = co_await std::move(listing);
    } catch (const ViciConnectionError &error) {
        throw VpnFacilityError(error.message());
    }
    for (const ViciMessage &entry : sas) {
        if (const ViciMessage *sa = entry.findSection(connectionName))
            co_return *sa;
    }
    co_return std::nullopt;
}

FacilityState ViciVpnFacility::stateOf(const ViciMessage &sa) const
{
    const QByteArray ike = sa.value("state");
    if (ike == "DELETING" || ike == "DESTROYING")
        return FacilityState::Disconnecting;
    if (ike == "ESTABLISHED" || ike == "REKEYING" || ike == "REKEYED") {
        if (const ViciMessage *children = sa.findSection("child-sas")) {
            for (const QByteArray &name : children->names()) {
                const ViciMessage *child = children->findSection(name);
                const QByteArray state = child ? child->value("state") : QByteArray();
                if (state == "INSTALLED" || state == "REKEYING" || state == "REKEYED")
                    return FacilityState::Connected;
            }
        }
    }
    return FacilityState::Connecting;
}

QCoro::Task<FacilityState> ViciVpnFacility::currentState()
{
    QPointer<ViciVpnFacility> self(this);
    co_await ensureOpen();
    const std::optional<ViciMessage> sa = co_await findSa();
    if (!self)
        co_return FacilityState::Disconnected;
    FacilityState state = FacilityState::Disconnected;
    if (sa) {
        state = stateOf(*sa);
        m_ikeUniqueId = sa->value("uniqueid");
        m_serverAddress = text(sa->value("remote-host"));
        // A tunnel an earlier run brought up came with its IPv6 block: it goes with the tunnel.
        m_ipv6Blocked = true;
    } else if (m_initiating) {
        state = FacilityState::Connecting;
    }
    if (!sa && !m_initiating) {
        // No tunnel of ours: an IPv6 block left by a run that was killed while connected (and
        // whose tunnel has gone since) must not keep IPv6 dropped.
        auto removing = removeIpv6Block();
        co_await std::move(removing);
        if (!self)
            co_return FacilityState::Disconnected;
    }
    // The caller handles the answer as a report; follow it silently so later events move on
    // from the state charon really has (a tunnel left up by an earlier run, for instance).
    if (m_state != FacilityState::Error)
        m_state = state;
    co_return state;
}

void ViciVpnFacility::onEvent(const QByteArray &name, const ViciMessage &message)
{
    if (name == "log") {
        if (message.value("ikesa-name") != connectionName)
            return;
        const QString line = text(message.value("msg"));
        if (tellsWhy(line) && m_failureLog.size() < kFailureLines)
            m_failureLog.append(line);
        return;
    }
    const ViciMessage *sa = message.findSection(connectionName);
    if (!sa)
        return;
    if (name == "ike-rekey") {
        if (const ViciMessage *renewed = sa->findSection("new"))
            m_ikeUniqueId = renewed->value("uniqueid");
        return;
    }
    if (name == "child-rekey")
        return;
    ++m_updownEvents;
    const QByteArray uniqueId = sa->value("uniqueid");
    // Down events carry no "up" key at all.
    const bool up = message.value("up") == "yes";
    if (up) {
        m_ikeUniqueId = uniqueId;
        if (name == "child-updown" && (m_state == FacilityState::Connecting || m_state == FacilityState::Disconnected))
            moveTo(FacilityState::Connected);
        return;
    }
    if (!m_ikeUniqueId.isEmpty() && uniqueId != m_ikeUniqueId)
        return; // an older SA of this connection going away
    if (m_initiating)
        return; // the initiate answer tells how the attempt ended (error or not)
    if (m_state != FacilityState::Disconnected)
        moveTo(FacilityState::Disconnected);
}

void ViciVpnFacility::onConnectionLost(const QString &reason)
{
    if (!m_open)
        return;
    m_open = false;
    m_anchorsLoaded = false;
    qCWarning(lcViciVpnFacility).noquote() << QStringLiteral("lost charon: ") + reason;
    for (ViciConnection *connection : {m_commands, m_initiator, m_events})
        connection->close();
    m_initiating = false;
    ++m_attempt;
    if (m_state != FacilityState::Disconnected) {
        m_lastFailure = reason;
        moveTo(FacilityState::Error);
        moveTo(FacilityState::Disconnected);
    }
    m_reopenDelayMs = kReopenFirstMs;
    m_reopenTimer.start(m_reopenDelayMs);
}

bool ViciVpnFacility::tellsWhy(const QString &line)
{
    static const QStringList hints{QStringLiteral("failed"),         QStringLiteral("giving up"),
                                   QStringLiteral("not responding"), QStringLiteral("AUTHENTICATION_FAILED"),
                                   QStringLiteral("constraint"),     QStringLiteral("no trusted"),
                                   QStringLiteral("no issuer"),      QStringLiteral("not found"),
                                   QStringLiteral("does not match")};
    for (const QString &hint : hints) {
        if (line.contains(hint, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool ViciVpnFacility::lastFailureRefusedCredentials() const
{
    // charon's log names the EAP method's failure (measured: "EAP-MS-CHAPv2 failed with error
    // ERROR_AUTHENTICATION_FAILURE", "EAP_MSCHAPV2 method failed"). A server whose identity did
    // not match fails with AUTHENTICATION_FAILED too, but without an EAP line.
    return m_lastFailure.contains(QLatin1String("EAP"), Qt::CaseSensitive)
           && m_lastFailure.contains(QLatin1String("fail"), Qt::CaseInsensitive);
}

QString ViciVpnFacility::failureReason(const QByteArray &errmsg)
{
    // charon's answer is the same for every failure; its log says which one it was. The log
    // lines went out before the answer, but on another connection: read what has arrived.
    m_events->drain();
    QString reason = text(errmsg);
    if (!m_failureLog.isEmpty())
        reason += QStringLiteral(" (") + m_failureLog.join(QStringLiteral("; ")) + QStringLiteral(")");
    return reason;
}

void ViciVpnFacility::moveTo(FacilityState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (m_ipv6Blocked && (state == FacilityState::Connected || state == FacilityState::Disconnected))
        keepIpv6BlockFor(state); // fire-and-forget: guarded by a QPointer, logs its own failures
    Q_EMIT stateChanged(state);
}

QCoro::Task<qint64> ViciVpnFacility::charonProcess()
{
    co_await ensureOpen();
    const qint64 pid = m_commands->peerProcessId();
    if (pid <= 0)
        throw VpnFacilityError(QStringLiteral("charon's process could not be identified from its VICI socket"));
    co_return pid;
}

QCoro::Task<void> ViciVpnFacility::blockOutsideTunnel(QString serverAddress)
{
    QPointer<ViciVpnFacility> self(this);
    auto finding = charonProcess();
    const qint64 pid = co_await std::move(finding);
    if (!self)
        co_return;
    QList<QHostAddress> servers;
    if (QHostAddress literal; literal.setAddress(serverAddress)) {
        servers << literal;
    } else {
        // A name: resolved now, while the resolver is still reachable; charon resolves it again.
        const QHostInfo info = QHostInfo::fromName(serverAddress);
        servers = info.addresses();
        if (servers.isEmpty())
            throw VpnFacilityError(QStringLiteral("The server's name could not be resolved: ") + info.errorString());
    }
    auto blocking = m_killSwitch.block(pid, servers);
    co_await std::move(blocking);
}

QCoro::Task<void> ViciVpnFacility::liftBlock()
{
    QPointer<ViciVpnFacility> self(this);
    auto finding = charonProcess();
    const qint64 pid = co_await std::move(finding);
    if (!self)
        co_return;
    auto lifting = m_killSwitch.lift(pid);
    co_await std::move(lifting);
}

QCoro::Task<bool> ViciVpnFacility::blockInForce()
{
    QPointer<ViciVpnFacility> self(this);
    auto finding = charonProcess();
    const qint64 pid = co_await std::move(finding);
    if (!self)
        co_return false;
    auto asking = m_killSwitch.inForce(pid);
    co_return co_await std::move(asking);
}

QCoro::Task<void> ViciVpnFacility::installIpv6Block()
{
    // A drop shunt for all of IPv6: the tunnel's own IPv6 (when the server assigns an address)
    // replaces it once up; without one, IPv6 must not go around the tunnel in clear.
    QPointer<ViciVpnFacility> self(this);
    ViciMessage definition;
    ViciMessage &child = definition.section(ipv6BlockName).section("children").section(ipv6BlockName);
    child.set("mode", "drop");
    child.setList("local_ts", {"::/0"});
    child.setList("remote_ts", {"::/0"});
    try {
        auto loading = m_commands->request("load-conn", definition);
        const ViciMessage loaded = co_await std::move(loading);
        if (!self)
            co_return;
        if (!succeeded(loaded)) {
            qCWarning(lcViciVpnFacility).noquote()
                << QStringLiteral("IPv6 block refused: ") + text(loaded.value("errmsg"));
            co_return;
        }
        ViciMessage install;
        install.set("child", ipv6BlockName);
        auto installing = m_commands->request("install", install);
        const ViciMessage installed = co_await std::move(installing);
        if (!self)
            co_return;
        if (succeeded(installed))
            m_ipv6Blocked = true;
        else
            qCWarning(lcViciVpnFacility).noquote()
                << QStringLiteral("IPv6 block not installed: ") + text(installed.value("errmsg"));
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcViciVpnFacility).noquote() << QStringLiteral("IPv6 block failed: ") + text(error.what());
    }
}

QCoro::Task<void> ViciVpnFacility::removeIpv6Block()
{
    QPointer<ViciVpnFacility> self(this);
    m_ipv6Blocked = false;
    ViciMessage uninstall;
    uninstall.set("child", ipv6BlockName);
    try {
        auto removing = m_commands->request("uninstall", uninstall);
        co_await std::move(removing);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcViciVpnFacility).noquote() << QStringLiteral("IPv6 block not removed: ") + text(error.what());
    }
}

QCoro::Task<void> ViciVpnFacility::keepIpv6BlockFor(FacilityState state)
{
    QPointer<ViciVpnFacility> self(this);
    if (state == FacilityState::Connected) {
        // Up: the block stays unless the server gave this end an IPv6 address.
        std::optional<ViciMessage> sa;
        try {
            auto finding = findSa();
            sa = co_await std::move(finding);
        } catch (const std::exception &) {
        }
        if (!self || !sa)
            co_return;
        bool ipv6 = false;
        for (const QByteArray &vip : sa->list("local-vips"))
            ipv6 = ipv6 || vip.contains(':');
        if (!ipv6)
            co_return;
    }
    auto removing = removeIpv6Block();
    co_await std::move(removing);
}

} // namespace veln
