#include "support/signed_in_backend.h"

#include "services/auth/session_storage.h"
#include "services/network/http_client.h"
#include "support/net/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace veln::test {

namespace {
HttpClientOptions optionsFor(const QUrl &origin)
{
    HttpClientOptions options;
    options.baseUrl = origin.toString() + QStringLiteral("/backend");
    options.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    options.extraCaCertificates = HttpClientOptions::loadCertificates({TestHttpsServer::caCertificatePath()});
    return options;
}
} // namespace

SignedInBackend::SignedInBackend()
{
    auth = std::make_unique<AuthService>(analytics, std::make_unique<HttpClient>(optionsFor(backend.origin())), secureStore, nullptr);
    backend.issueSession();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    secureStore.entries = {{SessionStorage::kAccessToken, backend.accessToken},
                           {SessionStorage::kAccessExpiration, QString::number(now + 3600 * 1000)},
                           {SessionStorage::kRefreshToken, backend.refreshToken},
                           {SessionStorage::kRefreshExpiration, QString::number(now + 24 * 3600 * 1000)}};
    runTask(auth->init());
}

SignedInBackend::~SignedInBackend() = default;

std::unique_ptr<NetworkService> SignedInBackend::network()
{
    return std::make_unique<NetworkService>(*auth, std::make_unique<HttpClient>(optionsFor(backend.origin())), backend.origin());
}

void SignedInBackend::setServers(const QList<ServerModel> &servers)
{
    QJsonArray array;
    for (const ServerModel &server : servers)
        array.append(server.toJson().toJsonObject());
    backend.servers = array;
}

} // namespace veln::test
