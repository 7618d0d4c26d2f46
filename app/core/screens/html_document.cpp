#include "screens/html_document.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/url_opener.h"
#include "providers/provider_tree.h"
#include "services/services.h"
#include "screens/html_filling.h"
#include "utils/errors.h"

#include <QFile>
#include <QQmlEngine>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace veln {

namespace {

// The documents never change while the application runs, so each is read once.
QHash<QString, QString> &assetCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QCoro::Task<void> openWith(UrlOpener &opener, QUrl url)
{
    auto opening = opener.open(url);
    co_await std::move(opening);
}

} // namespace

HtmlDocument::HtmlDocument(QObject *parent) : QObject(parent) { }

HtmlDocument::HtmlDocument(UrlOpener *urlOpener, QObject *parent)
    : QObject(parent)
    , m_givenOpener(true)
    , m_urlOpener(urlOpener)
{
}

HtmlDocument::~HtmlDocument() = default;

void HtmlDocument::setAssetPath(const QString &assetPath)
{
    if (assetPath == m_assetPath)
        return;
    m_assetPath = assetPath;
    Q_EMIT assetPathChanged();
    if (m_complete)
        startLoading();
}

void HtmlDocument::componentComplete()
{
    m_complete = true;
    startLoading();
}

void HtmlDocument::startLoading()
{
    const quint64 generation = ++m_generation;
    if (m_status != Loading || !m_html.isEmpty() || !m_errorText.isEmpty()) {
        m_status = Loading;
        m_html.clear();
        m_errorText.clear();
        Q_EMIT statusChanged();
    }
    QTimer::singleShot(0, this, [this, generation] { load(generation); });
}

void HtmlDocument::load(quint64 generation)
{
    if (generation != m_generation)
        return; // a newer path was set meanwhile
    try {
        const QString filled = HtmlFilling::fillPlaceholders(readAsset(m_assetPath), supportEmail());
        m_html = HtmlFilling::withViewerStyles(filled);
        m_status = Ready;
    } catch (const std::exception &error) {
        m_errorText = veln::errorText(error);
        m_status = Failed;
    }
    Q_EMIT statusChanged();
}

QString HtmlDocument::readAsset(const QString &assetPath)
{
    QHash<QString, QString> &cache = assetCache();
    const auto cached = cache.constFind(assetPath);
    if (cached != cache.constEnd())
        return *cached;
    if (assetPath.isEmpty())
        throw VelnError(QStringLiteral("No document given"));
    QFile file(QStringLiteral(":/") + assetPath);
    if (!file.open(QIODevice::ReadOnly))
        throw VelnError(QStringLiteral("Unable to load asset: %1 (%2)").arg(assetPath, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    cache.insert(assetPath, text);
    return text;
}

QString HtmlDocument::supportEmail() const
{
    // The run's configuration, which the provider tree of the document's engine holds; a
    // document shown without one (a test, a tool) names the default deployment's address.
    if (ProviderTree *tree = ProviderTree::of(qmlEngine(this)))
        return tree->services().config.supportEmail;
    return AppConfig::fromJson(AppConfig::defaults()).supportEmail;
}

bool HtmlDocument::openLink(const QString &link)
{
    if (!HtmlFilling::isFollowable(link))
        return false;
    UrlOpener *found = m_urlOpener;
    if (!m_givenOpener) {
        Engine *engine = Engine::of(qmlEngine(this));
        found = engine ? engine->platform().urlOpener.get() : nullptr;
    }
    if (!found)
        return false;
    UrlOpener &opener = *found;
    const QUrl url(link, QUrl::StrictMode);
    if (!opener.canOpen(url))
        return false;
    m_opening.start(openWith(opener, url));
    return true;
}

} // namespace veln
