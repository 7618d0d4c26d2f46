#pragma once

#include "records/ip_info_model.h"
#include "records/server_model.h"
#include "records/user_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QUrl>

#include <memory>

namespace veln {

class HttpClient;
class SessionHolder;

// The calls that need a signed-in user, plus the public IP information. Each instance owns its
// own client, which carries its own AuthInterceptor around the one shared session holder.
// Every failure is thrown: HttpError (including the interceptor's refusals), the readers'
// TypeError/FormatError.
class NetworkService
{
public:
    NetworkService(SessionHolder &authService, std::unique_ptr<HttpClient> client, QUrl ipInfoOrigin);
    ~NetworkService();

    QCoro::Task<UserModel> fetchCurrentUser();
    QCoro::Task<QList<ServerModel>> fetchServers();
    // "connectedAt" is sent as UTC epoch milliseconds, "serverId" as the server's id.
    QCoro::Task<void> reportConnectionIntent(QDateTime connectedAt, qint64 serverId);
    QCoro::Task<void> deleteAccount();
    QCoro::Task<void> logout();
    QCoro::Task<IpInfoModel> getPublicIP();

    HttpClient &client() { return *m_client; }

private:
    std::unique_ptr<HttpClient> m_client;
    QUrl m_ipInfoOrigin;
};

} // namespace veln
