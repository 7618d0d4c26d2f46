#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>

namespace veln {

struct AppConfig;

// What every client is built with.
struct HttpClientOptions
{
    QUrl baseUrl;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Bounds only the establishing of the connection (TCP and TLS); replies are waited for without limit.
    std::chrono::milliseconds connectTimeout{5000};
    // Trusted besides the system's certificate authorities (development deployments only).
    QList<QSslCertificate> extraCaCertificates;

    // The backend client: origin + "/backend", JSON headers, 5 s connect time-out, configured extra CAs.
    // Throws ConfigError when a configured CA file cannot be read.
    static HttpClientOptions fromConfig(const AppConfig &config);
};

} // namespace veln
