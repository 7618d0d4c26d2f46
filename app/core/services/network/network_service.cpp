#include "services/network/network_service.h"

#include "services/network/api_response.h"
#include "services/network/http_client.h"
#include "services/network/interceptors/auth_interceptor.h"
#include "utils/errors.h"

#include <QJsonArray>

namespace veln {

namespace {

const QString kRequiresAuth = QStringLiteral("requiresAuth");
const QString kLogoutOn403 = QStringLiteral("logoutOn403");

QVariantMap authorised(bool logoutOn403)
{
    QVariantMap extra{{kRequiresAuth, true}};
    if (logoutOn403)
        extra.insert(kLogoutOn403, true);
    return extra;
}

UserModel readUser(const QJsonValue &payload)
{
    return UserModel::fromJson(payloadObject(payload));
}

QList<ServerModel> readServers(const QJsonValue &payload)
{
    QList<ServerModel> servers;
    for (const QJsonValue &item : payloadArray(payload))
        servers.append(ServerModel::fromJson(payloadObject(item)));
    return servers;
}

} // namespace

NetworkService::NetworkService(SessionHolder &authService, std::unique_ptr<HttpClient> client, QUrl ipInfoOrigin)
    : m_client(std::move(client))
    , m_ipInfoOrigin(std::move(ipInfoOrigin))
{
    m_client->addInterceptor(std::make_unique<AuthInterceptor>(authService));
}

NetworkService::~NetworkService() = default;

QCoro::Task<UserModel> NetworkService::fetchCurrentUser()
{
    auto sent = m_client->post(QStringLiteral("/users/current"), std::nullopt, authorised(true));
    const HttpResponse reply = co_await sent;
    co_return parseApiResponse<UserModel>(reply.data, readUser);
}

QCoro::Task<QList<ServerModel>> NetworkService::fetchServers()
{
    auto sent = m_client->get(QStringLiteral("/vpn-servers"), authorised(true));
    const HttpResponse reply = co_await sent;
    co_return parseApiResponse<QList<ServerModel>>(reply.data, readServers);
}

QCoro::Task<void> NetworkService::reportConnectionIntent(QDateTime connectedAt, qint64 serverId)
{
    QUrlQuery query;
    // Epoch milliseconds are the same instant in every zone; integral already, so no rounding.
    query.addQueryItem(QStringLiteral("connectedAt"), QString::number(connectedAt.toMSecsSinceEpoch()));
    query.addQueryItem(QStringLiteral("serverId"), QString::number(serverId));
    auto sent = m_client->post(QStringLiteral("/users/server/connected"), std::nullopt, authorised(true), query);
    co_await sent;
}

QCoro::Task<void> NetworkService::deleteAccount()
{
    auto sent = m_client->post(QStringLiteral("/users/delete"), std::nullopt, authorised(false));
    co_await sent;
}

QCoro::Task<void> NetworkService::logout()
{
    auto sent = m_client->post(QStringLiteral("/users/logout"), std::nullopt, authorised(false));
    co_await sent;
}

QCoro::Task<IpInfoModel> NetworkService::getPublicIP()
{
    QUrl url = m_ipInfoOrigin;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/json"));
    auto sent = m_client->get(url.toString());
    const HttpResponse reply = co_await sent;
    co_return IpInfoModel::fromJson(payloadObject(reply.data));
}

} // namespace veln
