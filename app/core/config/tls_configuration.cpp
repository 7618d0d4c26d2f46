#include "config/tls_configuration.h"

#include "config/app_config.h"

#include <QFile>
#include <QSslCertificate>

namespace veln {

QSslConfiguration tlsConfiguration(const QStringList &extraCaCertificateFiles)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> extra;
    for (const QString &path : extraCaCertificateFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ConfigError(QStringLiteral("Invalid configuration: \"extraCaCertificates\" names %1, which cannot be read").arg(path));
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (certificates.isEmpty())
            throw ConfigError(QStringLiteral("Invalid configuration: \"extraCaCertificates\" names %1, which holds no PEM certificate").arg(path));
        extra += certificates;
    }
    if (!extra.isEmpty())
        configuration.addCaCertificates(extra);
    return configuration;
}

} // namespace veln
