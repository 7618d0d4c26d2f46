#include "config/image_cache_factory.h"

#include "config/app_config.h"
#include "config/tls_configuration.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QStandardPaths>

namespace veln {

namespace {

// Puts the TLS settings and the cache preference on every request, whoever makes it (the image
// loader builds its own requests).
class ImageNetworkAccessManager : public QNetworkAccessManager
{
public:
    ImageNetworkAccessManager(QSslConfiguration tls, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_tls(std::move(tls))
    {
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original, QIODevice *body) override
    {
        QNetworkRequest request(original);
        request.setSslConfiguration(m_tls);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(operation, request, body);
    }

private:
    QSslConfiguration m_tls;
};

} // namespace

ImageCacheFactory::ImageCacheFactory(QList<QSslCertificate> extraCas, QString cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_extraCas(std::move(extraCas))
    , m_directory(std::move(cacheDirectory))
{
}

QString ImageCacheFactory::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("images"));
}

ImageCacheFactory *ImageCacheFactory::install(QQmlEngine &engine, QObject &owner, const AppConfig &config,
                                              QString cacheDirectory)
{
    auto *factory =
        new ImageCacheFactory(loadCaCertificates(config.extraCaCertificates), std::move(cacheDirectory), &owner);
    engine.setNetworkAccessManagerFactory(factory);
    return factory;
}

// Called on the engine's thread and on the image loader's; each manager has its own cache
// object over the one folder (the cache writes each entry through a temporary file and a
// rename, so readers never see half an entry).
QNetworkAccessManager *ImageCacheFactory::create(QObject *parent)
{
    std::call_once(m_tlsBuilt, [this] { m_tls = tlsConfiguration(m_extraCas); });
    auto *manager = new ImageNetworkAccessManager(*m_tls, parent);
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_directory);
    cache->setMaximumCacheSize(kMaximumCacheSize);
    manager->setCache(cache);
    return manager;
}

} // namespace veln
