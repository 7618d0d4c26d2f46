#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

namespace veln {

// The CA certificates in PEM files a development deployment names ("extraCaCertificates").
// Throws ConfigError naming a file that holds no PEM certificate.
QList<QSslCertificate> loadCaCertificates(const QStringList &pemFiles);

// The TLS settings of every outgoing HTTPS connection: the system's CAs plus the given extra
// CAs. Verification always stays on: the peer must chain to a trusted CA and match the host.
QSslConfiguration tlsConfiguration(const QList<QSslCertificate> &extraCas);
QSslConfiguration tlsConfiguration(const QStringList &extraCaCertificateFiles);

} // namespace veln
