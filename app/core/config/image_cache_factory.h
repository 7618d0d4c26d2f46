#pragma once

#include <QList>
#include <QObject>
#include <QQmlNetworkAccessManagerFactory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <mutex>
#include <optional>

class QQmlEngine;

namespace veln {

struct AppConfig;

// The network access of the interface's images (server flags, the user's photo): every manager
// the QML engine asks for trusts the same CAs as the HTTP client (the system's plus the
// configured extra ones; verification stays on) and keeps what it fetched in one disk cache in
// the platform's cache folder. Images are read from the cache first whatever their age, so a
// flag is fetched once and shown offline afterwards.
// A QObject so that it can be parented to what outlives the QML engine it serves (the engine does
// not own its factory).
class ImageCacheFactory : public QObject, public QQmlNetworkAccessManagerFactory
{
    Q_OBJECT
public:
    ImageCacheFactory(QList<QSslCertificate> extraCas, QString cacheDirectory, QObject *parent = nullptr);

    // <platform cache folder>/images
    static QString defaultDirectory();

    // Makes a factory trusting `config`'s extra CAs, keeping its cache in `cacheDirectory`, and
    // installs it on `engine`. `owner` must outlive the engine.
    static ImageCacheFactory *install(QQmlEngine &engine, QObject &owner, const AppConfig &config,
                                      QString cacheDirectory = defaultDirectory());

    QNetworkAccessManager *create(QObject *parent) override;

    const QString &directory() const { return m_directory; }

    static constexpr qint64 kMaximumCacheSize = 50 * 1024 * 1024;

private:
    // Built by the first manager: any QSslConfiguration, even a default-constructed one, loads
    // the TLS back end (OpenSSL, as a plug-in), milliseconds that the first frame, which shows
    // no network image, does not wait for.
    QList<QSslCertificate> m_extraCas;
    std::once_flag m_tlsBuilt;
    std::optional<QSslConfiguration> m_tls;
    QString m_directory;
};

} // namespace veln
