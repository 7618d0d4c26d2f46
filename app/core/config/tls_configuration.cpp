#include "config/tls_configuration.h"

#include "config/app_config.h"

namespace veln {

QList<QSslCertificate> loadCaCertificates(const QStringList &pemFiles)
{
    QList<QSslCertificate> certificates;
    for (const QString &file : pemFiles) {
        const QList<QSslCertificate> loaded =
            QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (loaded.isEmpty())
            throw ConfigError(
                QStringLiteral(
                    "Invalid configuration: \"extraCaCertificates\" names %1, which holds no PEM certificate")
                    .arg(file));
        certificates += loaded;
    }
    return certificates;
}

QSslConfiguration tlsConfiguration(const QList<QSslCertificate> &extraCas)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraCas.isEmpty()) {
        // Setting any CA list turns off the on-demand loading of the system roots, so the
        // system's list is spelled out first and the development CAs are added to it.
        static const QList<QSslCertificate> systemCas = QSslConfiguration::systemCaCertificates();
        tls.setCaCertificates(systemCas + extraCas);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

QSslConfiguration tlsConfiguration(const QStringList &extraCaCertificateFiles)
{
    return tlsConfiguration(loadCaCertificates(extraCaCertificateFiles));
}

} // namespace veln
