#include "services/network/http_client_options.h"

#include "config/tls_configuration.h"

#include "config/app_config.h"

namespace veln {

HttpClientOptions HttpClientOptions::fromConfig(const AppConfig &config)
{
    HttpClientOptions options;
    options.baseUrl = config.backendOrigin;
    QString path = options.baseUrl.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    options.baseUrl.setPath(path + QStringLiteral("/backend"));
    options.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    options.connectTimeout = std::chrono::seconds(5);
    options.extraCaCertificates = loadCaCertificates(config.extraCaCertificates);
    return options;
}

} // namespace veln
