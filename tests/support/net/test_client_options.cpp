#include "support/net/test_client_options.h"

#include "config/tls_configuration.h"
#include "support/net/test_https_server.h"

namespace veln::test {

HttpClientOptions testClientOptions(const QUrl &origin)
{
    HttpClientOptions options;
    options.baseUrl = origin.toString() + QStringLiteral("/backend");
    options.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    options.extraCaCertificates = loadCaCertificates({TestHttpsServer::caCertificatePath()});
    return options;
}

} // namespace veln::test
