#include "services/network/http_client_options.h"

#include "config/app_config.h"

namespace veln {

QList<QSslCertificate> HttpClientOptions::loadCertificates(const QStringList &pemFiles)
{
    QList<QSslCertificate> certificates;
    for (const QString &file : pemFiles) {
        const QList<QSslCertificate> loaded = QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (loaded.isEmpty())
            throw ConfigError(QStringLiteral("Invalid configuration: \"extraCaCertificates\" names %1, which holds no PEM certificate").arg(file));
        certificates += loaded;
    }
    return certificates;
}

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
    options.extraCaCertificates = loadCertificates(config.extraCaCertificates);
    return options;
}

} // namespace veln
