#pragma once

#include <QSslConfiguration>
#include <QStringList>

namespace veln {

// The TLS settings of every outgoing HTTPS connection: the system's CAs, plus the extra CA
// certificates a development deployment names. Verification always stays on.
// Throws ConfigError when a named certificate file cannot be read or holds no certificate.
QSslConfiguration tlsConfiguration(const QStringList &extraCaCertificateFiles);

} // namespace veln
