#pragma once

#include "platform/version_source.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>

namespace veln {

// The update checker's version source on the desktop: a JSON document over HTTPS at the
// configured versionSourceUrl,
//     {"latestVersion": "1.2.0", "pageUrl": "https://…/download", "minimumVersion": "1.1.0"}
// (minimumVersion optional or null). TLS as for every other connection: the system's CAs plus
// the configured extra ones, verification on. An empty address means no version information.
class HttpsVersionSource : public VersionSource
{
public:
    static constexpr std::chrono::milliseconds kTimeout{15000};

    // `tls` is built on the first request (the system's CA store is not read at start-up).
    HttpsVersionSource(QUrl documentUrl, std::function<QSslConfiguration()> tls);

    // Nothing when no address is configured. Throws VelnError when the document cannot be
    // fetched (network, TLS, HTTP status) or is not a valid version document.
    QCoro::Task<std::optional<VersionInfo>> latest() override;

    // The document's fields, checked. Throws VelnError naming what is wrong.
    static VersionInfo parseDocument(const QByteArray &body);

private:
    QUrl m_url;
    std::function<QSslConfiguration()> m_makeTls;
    std::optional<QSslConfiguration> m_tls;
    QNetworkAccessManager m_network;
};

} // namespace veln
