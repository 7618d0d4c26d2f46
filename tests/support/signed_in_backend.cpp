#include "support/signed_in_backend.h"

#include "support/net/test_client_options.h"

#include "services/auth/session_storage.h"
#include "services/network/http_client.h"
#include "support/await.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace veln::test {

SignedInBackend::SignedInBackend()
{
    auth = std::make_unique<AuthService>(analytics, std::make_unique<HttpClient>(testClientOptions(backend.origin())),
                                         secureStore, nullptr);
    backend.issueSession();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const SessionModel session{backend.accessToken, SessionModel::instantFromEpochMs(now + 3600 * 1000),
                               backend.refreshToken, SessionModel::instantFromEpochMs(now + 24 * 3600 * 1000)};
    secureStore.entries = {{SessionStorage::kSession, SessionStorage::encode(session)}};
    await(auth->init());
}

SignedInBackend::~SignedInBackend() = default;

std::unique_ptr<NetworkService> SignedInBackend::network()
{
    return std::make_unique<NetworkService>(*auth, std::make_unique<HttpClient>(testClientOptions(backend.origin())),
                                            backend.origin());
}

void SignedInBackend::setServers(const QList<ServerModel> &servers)
{
    QJsonArray array;
    for (const ServerModel &server : servers)
        array.append(server.toJson().toJsonObject());
    backend.servers = array;
}

} // namespace veln::test
