#include "command_line/command_runner.h"

#include "command_line/command_output.h"
#include "i18n/translator.h"
#include "providers/provider_tree.h"
#include "providers/servers_provider.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "utils/errors.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

namespace veln {

namespace {

using namespace std::chrono_literals;

// A text of its own line.
QString line(const QString &text)
{
    return text + QLatin1Char('\n');
}

// The answers' texts. The translator is the app's, which may quit while a command runs: once it
// has gone, every text is the one that says so.
class Texts
{
public:
    explicit Texts(QPointer<const Translator> translator)
        : m_translator(std::move(translator))
        , m_gone(m_translator ? m_translator->translate(QStringLiteral("cli_app_closed"))
                              : QStringLiteral("cli_app_closed"))
    {
    }

    QString translate(const QString &key) const { return m_translator ? m_translator->translate(key) : m_gone; }
    QString translate(const QString &key, const QVariantMap &arguments) const
    {
        return m_translator ? m_translator->translate(key, arguments) : m_gone;
    }
    CommandLineAnswer gone() const { return CommandLineAnswer::failure(CommandLineAnswer::Failure, line(m_gone)); }
    // The status line of the running app, in its language.
    QString statusText(const CommandOutput::Status &status) const
    {
        return m_translator ? CommandOutput::statusText(status, *m_translator) : line(m_gone);
    }

private:
    QPointer<const Translator> m_translator;
    QString m_gone;
};

// How often a wait looks at the controller again. Its notifications come in bursts (two reports
// in a row may leave the status where it was), and QCoro 0.8's signal awaiter resumes a
// coroutine again for every emission queued meanwhile, so the waits look rather than listen.
constexpr std::chrono::milliseconds kLookAgain{25};

// A pause before the next look; false when the controller is gone or time is up.
QCoro::Task<bool> lookAgain(QPointer<VpnProvider> vpn, const QDeadlineTimer &deadline)
{
    if (!vpn || deadline.hasExpired())
        co_return false;
    auto paused =
        QCoro::sleepFor(std::min(kLookAgain, std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()))));
    co_await std::move(paused);
    co_return bool(vpn);
}

// Remembers whether the controller gave up an attempt, from its construction on.
class FailureWatch
{
public:
    explicit FailureWatch(VpnProvider *vpn) : m_failed(std::make_shared<bool>(false))
    {
        m_connection =
            QObject::connect(vpn, &VpnProvider::connectionAttemptFailed, vpn, [failed = m_failed] { *failed = true; });
    }
    ~FailureWatch() { QObject::disconnect(m_connection); }
    FailureWatch(const FailureWatch &) = delete;
    FailureWatch &operator=(const FailureWatch &) = delete;

    bool failed() const { return *m_failed; }

private:
    std::shared_ptr<bool> m_failed;
    QMetaObject::Connection m_connection;
};

// The connection controller has read the facility's state (its start-up is done).
QCoro::Task<bool> initialised(QPointer<VpnProvider> vpn)
{
    const QDeadlineTimer deadline(CommandRunner::kConnectWait);
    while (vpn && !vpn->isInitialised()) {
        auto looked = lookAgain(vpn, deadline);
        if (!co_await std::move(looked))
            co_return false;
    }
    co_return bool(vpn);
}

CommandOutput::Status statusOf(const VpnProvider &vpn, const UserProvider &user)
{
    return {vpn.status(), user.isAuthorized(), vpn.server(), vpn.connectedSince()};
}

// The catalogue, fresh from the backend where it answers (else the cached one); nothing when
// there is none at all.
QCoro::Task<std::optional<QList<ServerModel>>> catalogue(QPointer<ServersProvider> servers)
{
    if (!servers)
        co_return std::nullopt;
    auto loaded = servers->loadServers(true);
    co_await std::move(loaded);
    if (!servers)
        co_return std::nullopt;
    if (servers->servers().isEmpty() && servers->loadingState() == ServersProvider::LoadingState::Error)
        co_return std::nullopt;
    co_return servers->servers();
}

QCoro::Task<CommandLineAnswer> status(QPointer<VpnProvider> vpn, QPointer<UserProvider> user, bool json, Texts texts)
{
    auto ready = initialised(vpn);
    if (!co_await std::move(ready) || !user)
        co_return texts.gone();
    const CommandOutput::Status now = statusOf(*vpn, *user);
    co_return CommandLineAnswer::ok(json ? CommandOutput::statusJson(now) : texts.statusText(now));
}

QCoro::Task<CommandLineAnswer> servers(QPointer<VpnProvider> vpn, QPointer<ServersProvider> catalogueHolder,
                                       QPointer<UserProvider> user, bool json, Texts texts)
{
    if (!user)
        co_return texts.gone();
    if (!user->isAuthorized())
        co_return CommandLineAnswer::failure(CommandLineAnswer::NotSignedIn,
                                             line(texts.translate(QStringLiteral("cli_not_signed_in"))));
    auto loaded = catalogue(catalogueHolder);
    const std::optional<QList<ServerModel>> list = co_await std::move(loaded);
    if (!list)
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                             line(texts.translate(QStringLiteral("cli_servers_failed"))));
    std::optional<qint64> chosen;
    if (vpn && vpn->server())
        chosen = vpn->server()->id;
    co_return CommandLineAnswer::ok(json ? CommandOutput::serversJson(*list) : CommandOutput::serversText(*list, chosen));
}

// Waits until the tunnel is up (true) or the attempt has failed (false).
QCoro::Task<bool> awaitConnected(QPointer<VpnProvider> vpn, std::shared_ptr<FailureWatch> watch)
{
    const QDeadlineTimer deadline(CommandRunner::kConnectWait);
    const QDeadlineTimer firstReport(CommandRunner::kFirstReportWait);
    bool moved = false;
    while (vpn && !watch->failed()) {
        switch (vpn->status()) {
        case VpnStatus::Connected:
            co_return true;
        case VpnStatus::Connecting:
        case VpnStatus::Disconnecting:
            moved = true;
            break;
        case VpnStatus::Disconnected:
            // Back at disconnected after the attempt began: it failed. Not moved yet: the
            // facility's first report may still be on its way.
            if (moved || firstReport.hasExpired())
                co_return false;
            break;
        }
        auto looked = lookAgain(vpn, deadline);
        if (!co_await std::move(looked))
            co_return vpn && vpn->status() == VpnStatus::Connected;
    }
    co_return false;
}

QCoro::Task<bool> awaitDisconnected(QPointer<VpnProvider> vpn, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (vpn && vpn->status() != VpnStatus::Disconnected) {
        auto looked = lookAgain(vpn, deadline);
        if (!co_await std::move(looked))
            break;
    }
    co_return vpn && vpn->status() == VpnStatus::Disconnected;
}

QCoro::Task<CommandLineAnswer> connect(QPointer<VpnProvider> vpn, QPointer<ServersProvider> catalogueHolder,
                                       QPointer<UserProvider> user, QString wanted, Texts texts)
{
    auto ready = initialised(vpn);
    if (!co_await std::move(ready) || !user)
        co_return texts.gone();
    if (!user->isAuthorized())
        co_return CommandLineAnswer::failure(CommandLineAnswer::NotSignedIn,
                                             line(texts.translate(QStringLiteral("cli_not_signed_in"))));

    std::optional<ServerModel> target = vpn->server();
    if (!wanted.isEmpty() || !target) {
        auto loaded = catalogue(catalogueHolder);
        const std::optional<QList<ServerModel>> list = co_await std::move(loaded);
        if (!vpn)
            co_return texts.gone();
        if (!list)
            co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                                 line(texts.translate(QStringLiteral("cli_servers_failed"))));
        if (!wanted.isEmpty()) {
            target = CommandOutput::findServer(*list, wanted);
            if (!target)
                co_return CommandLineAnswer::failure(
                    CommandLineAnswer::Failure, line(texts.translate(QStringLiteral("cli_unknown_server"),
                                                                     QVariantMap{{QStringLiteral("server"), wanted}})));
        } else if (!list->isEmpty()) {
            target = list->first();
        }
    }
    if (!target)
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                             line(texts.translate(QStringLiteral("cli_no_server"))));

    const bool sameServer = vpn->server() && vpn->server()->id == target->id;
    const VpnStatus before = vpn->status();
    // Watched from before the request: the controller may give the attempt up while it is made.
    const auto watch = std::make_shared<FailureWatch>(vpn.data());
    if (before == VpnStatus::Connected && sameServer)
        co_return CommandLineAnswer::ok(texts.statusText(statusOf(*vpn, *user)));
    if ((before == VpnStatus::Connected || before == VpnStatus::Connecting) && !sameServer) {
        auto changing = vpn->changeServer(*target);
        co_await std::move(changing);
    } else if (before != VpnStatus::Connecting) {
        if (before == VpnStatus::Disconnecting) {
            auto down = awaitDisconnected(vpn, CommandRunner::kDisconnectWait);
            co_await std::move(down);
        }
        if (!vpn)
            co_return texts.gone();
        if (!sameServer)
            vpn->setServer(*target);
        auto connecting = vpn->connect();
        co_await std::move(connecting);
    }
    auto up = awaitConnected(vpn, watch);
    const bool connected = co_await std::move(up);
    if (!vpn || !user)
        co_return texts.gone();
    if (!connected)
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                             line(texts.translate(QStringLiteral("cli_connect_failed"),
                                                                  QVariantMap{{QStringLiteral("server"), target->name}})));
    co_return CommandLineAnswer::ok(texts.statusText(statusOf(*vpn, *user)));
}

QCoro::Task<CommandLineAnswer> disconnect(QPointer<VpnProvider> vpn, QPointer<UserProvider> user, Texts texts)
{
    auto ready = initialised(vpn);
    if (!co_await std::move(ready) || !user)
        co_return texts.gone();
    if (vpn->status() != VpnStatus::Disconnected) {
        auto stopping = vpn->disconnect(true);
        co_await std::move(stopping);
        auto down = awaitDisconnected(vpn, CommandRunner::kDisconnectWait);
        if (!co_await std::move(down)) {
            if (!vpn || !user)
                co_return texts.gone();
            co_return CommandLineAnswer::failure(CommandLineAnswer::Failure,
                                                 line(texts.translate(QStringLiteral("cli_disconnect_failed"))));
        }
    }
    if (!vpn || !user)
        co_return texts.gone();
    co_return CommandLineAnswer::ok(texts.statusText(statusOf(*vpn, *user)));
}

} // namespace

QCoro::Task<CommandLineAnswer> CommandRunner::run(QPointer<ProviderTree> tree, CommandLineRequest request,
                                                  QPointer<const Translator> translator)
{
    const Texts texts(std::move(translator));
    if (!tree)
        co_return texts.gone();
    const QPointer<VpnProvider> vpn(&tree->vpnProvider());
    const QPointer<UserProvider> user(&tree->userProvider());
    const QPointer<ServersProvider> catalogueHolder(&tree->serversProvider());
    try {
        switch (request.action) {
        case CommandLineRequest::Action::Status: {
            auto answered = status(vpn, user, request.json, texts);
            co_return co_await std::move(answered);
        }
        case CommandLineRequest::Action::Servers: {
            auto answered = servers(vpn, catalogueHolder, user, request.json, texts);
            co_return co_await std::move(answered);
        }
        case CommandLineRequest::Action::Connect: {
            auto answered = connect(vpn, catalogueHolder, user, request.server, texts);
            co_return co_await std::move(answered);
        }
        case CommandLineRequest::Action::Disconnect: {
            auto answered = disconnect(vpn, user, texts);
            co_return co_await std::move(answered);
        }
        }
    } catch (const std::exception &error) {
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, errorText(error) + QLatin1Char('\n'));
    }
    co_return texts.gone();
}

} // namespace veln
