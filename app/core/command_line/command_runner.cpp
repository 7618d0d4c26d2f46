#include "command_line/command_runner.h"

#include "command_line/command_output.h"
#include "i18n/translator.h"
#include "providers/provider_tree.h"
#include "providers/servers_provider.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "utils/errors.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

namespace veln {

namespace {

using namespace std::chrono_literals;

// A text of its own line.
QString line(const QString &text)
{
    return text + QLatin1Char('\n');
}

CommandLineAnswer gone()
{
    return CommandLineAnswer::failure(CommandLineAnswer::Failure, line(Translator::instance().translate(QStringLiteral("cli_app_closed"))));
}

// The next change of the connection status, at most `limit` away; false when none came or the
// controller is gone.
QCoro::Task<bool> nextStatusChange(QPointer<VpnProvider> vpn, std::chrono::milliseconds limit)
{
    if (!vpn || limit <= 0ms)
        co_return false;
    auto changed = qCoro(vpn.data(), &VpnProvider::statusChanged, limit);
    const auto result = co_await std::move(changed);
    co_return vpn && result.has_value();
}

std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// The connection controller has read the facility's state (its start-up is done).
QCoro::Task<bool> initialised(QPointer<VpnProvider> vpn)
{
    while (vpn && !vpn->isInitialised()) {
        auto ready = qCoro(vpn.data(), &VpnProvider::initialised, CommandRunner::kConnectWait);
        const auto result = co_await std::move(ready);
        if (!result)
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

QCoro::Task<CommandLineAnswer> status(QPointer<VpnProvider> vpn, QPointer<UserProvider> user, bool json)
{
    auto ready = initialised(vpn);
    if (!co_await std::move(ready) || !user)
        co_return gone();
    const CommandOutput::Status now = statusOf(*vpn, *user);
    co_return CommandLineAnswer::ok(json ? CommandOutput::statusJson(now) : CommandOutput::statusText(now));
}

QCoro::Task<CommandLineAnswer> servers(QPointer<VpnProvider> vpn, QPointer<ServersProvider> catalogueHolder,
                                       QPointer<UserProvider> user, bool json)
{
    if (!user)
        co_return gone();
    if (!user->isAuthorized())
        co_return CommandLineAnswer::failure(CommandLineAnswer::NotSignedIn, line(Translator::instance().translate(QStringLiteral("cli_not_signed_in"))));
    auto loaded = catalogue(catalogueHolder);
    const std::optional<QList<ServerModel>> list = co_await std::move(loaded);
    if (!list)
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, line(Translator::instance().translate(QStringLiteral("cli_servers_failed"))));
    std::optional<qint64> chosen;
    if (vpn && vpn->server())
        chosen = vpn->server()->id;
    co_return CommandLineAnswer::ok(json ? CommandOutput::serversJson(*list) : CommandOutput::serversText(*list, chosen));
}

// Waits until the tunnel is up (true) or the attempt has failed (false).
QCoro::Task<bool> awaitConnected(QPointer<VpnProvider> vpn)
{
    const QDeadlineTimer deadline(CommandRunner::kConnectWait);
    const QDeadlineTimer firstReport(CommandRunner::kFirstReportWait);
    bool moved = false;
    while (vpn) {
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
        const auto limit = moved ? remaining(deadline) : std::min(remaining(deadline), remaining(firstReport));
        auto changed = nextStatusChange(vpn, limit);
        if (!co_await std::move(changed) && (moved || deadline.hasExpired()))
            co_return vpn && vpn->status() == VpnStatus::Connected;
    }
    co_return false;
}

QCoro::Task<bool> awaitDisconnected(QPointer<VpnProvider> vpn, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (vpn && vpn->status() != VpnStatus::Disconnected) {
        auto changed = nextStatusChange(vpn, remaining(deadline));
        if (!co_await std::move(changed))
            break;
    }
    co_return vpn && vpn->status() == VpnStatus::Disconnected;
}

QCoro::Task<CommandLineAnswer> connect(QPointer<VpnProvider> vpn, QPointer<ServersProvider> catalogueHolder,
                                       QPointer<UserProvider> user, QString wanted)
{
    auto ready = initialised(vpn);
    if (!co_await std::move(ready) || !user)
        co_return gone();
    if (!user->isAuthorized())
        co_return CommandLineAnswer::failure(CommandLineAnswer::NotSignedIn, line(Translator::instance().translate(QStringLiteral("cli_not_signed_in"))));

    std::optional<ServerModel> target = vpn->server();
    if (!wanted.isEmpty() || !target) {
        auto loaded = catalogue(catalogueHolder);
        const std::optional<QList<ServerModel>> list = co_await std::move(loaded);
        if (!vpn)
            co_return gone();
        if (!list)
            co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, line(Translator::instance().translate(QStringLiteral("cli_servers_failed"))));
        if (!wanted.isEmpty()) {
            target = CommandOutput::findServer(*list, wanted);
            if (!target)
                co_return CommandLineAnswer::failure(
                    CommandLineAnswer::Failure,
                    line(Translator::instance().translate(QStringLiteral("cli_unknown_server"), QVariantMap{{QStringLiteral("server"), wanted}})));
        } else if (!list->isEmpty()) {
            target = list->first();
        }
    }
    if (!target)
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, line(Translator::instance().translate(QStringLiteral("cli_no_server"))));

    const bool sameServer = vpn->server() && vpn->server()->id == target->id;
    const VpnStatus before = vpn->status();
    if (before == VpnStatus::Connected && sameServer)
        co_return CommandLineAnswer::ok(CommandOutput::statusText(statusOf(*vpn, *user)));
    if ((before == VpnStatus::Connected || before == VpnStatus::Connecting) && !sameServer) {
        auto changing = vpn->changeServer(*target);
        co_await std::move(changing);
    } else if (before != VpnStatus::Connecting) {
        if (before == VpnStatus::Disconnecting) {
            auto down = awaitDisconnected(vpn, CommandRunner::kDisconnectWait);
            co_await std::move(down);
        }
        if (!vpn)
            co_return gone();
        if (!sameServer)
            vpn->setServer(*target);
        auto connecting = vpn->connect();
        co_await std::move(connecting);
    }
    auto up = awaitConnected(vpn);
    const bool connected = co_await std::move(up);
    if (!vpn || !user)
        co_return gone();
    if (!connected)
        co_return CommandLineAnswer::failure(
            CommandLineAnswer::Failure,
            line(Translator::instance().translate(QStringLiteral("cli_connect_failed"), QVariantMap{{QStringLiteral("server"), target->name}})));
    co_return CommandLineAnswer::ok(CommandOutput::statusText(statusOf(*vpn, *user)));
}

QCoro::Task<CommandLineAnswer> disconnect(QPointer<VpnProvider> vpn, QPointer<UserProvider> user)
{
    auto ready = initialised(vpn);
    if (!co_await std::move(ready) || !user)
        co_return gone();
    if (vpn->status() != VpnStatus::Disconnected) {
        auto stopping = vpn->disconnect(true);
        co_await std::move(stopping);
        auto down = awaitDisconnected(vpn, CommandRunner::kDisconnectWait);
        if (!co_await std::move(down)) {
            if (!vpn || !user)
                co_return gone();
            co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, line(Translator::instance().translate(QStringLiteral("cli_disconnect_failed"))));
        }
    }
    if (!vpn || !user)
        co_return gone();
    co_return CommandLineAnswer::ok(CommandOutput::statusText(statusOf(*vpn, *user)));
}

} // namespace

QCoro::Task<CommandLineAnswer> CommandRunner::run(QPointer<ProviderTree> tree, CommandLineRequest request)
{
    if (!tree)
        co_return gone();
    const QPointer<VpnProvider> vpn(&tree->vpnProvider());
    const QPointer<UserProvider> user(&tree->userProvider());
    const QPointer<ServersProvider> catalogueHolder(&tree->serversProvider());
    try {
        switch (request.action) {
        case CommandLineRequest::Action::Status: {
            auto answered = status(vpn, user, request.json);
            co_return co_await std::move(answered);
        }
        case CommandLineRequest::Action::Servers: {
            auto answered = servers(vpn, catalogueHolder, user, request.json);
            co_return co_await std::move(answered);
        }
        case CommandLineRequest::Action::Connect: {
            auto answered = connect(vpn, catalogueHolder, user, request.server);
            co_return co_await std::move(answered);
        }
        case CommandLineRequest::Action::Disconnect: {
            auto answered = disconnect(vpn, user);
            co_return co_await std::move(answered);
        }
        }
    } catch (const std::exception &error) {
        co_return CommandLineAnswer::failure(CommandLineAnswer::Failure, errorText(error) + QLatin1Char('\n'));
    }
    co_return gone();
}

} // namespace veln
