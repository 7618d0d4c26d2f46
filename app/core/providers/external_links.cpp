#include "providers/external_links.h"

#include "platform/platform.h"
#include "platform/url_opener.h"
#include "providers/provider_tree.h"
#include "utils/log_category.h"

#include <QJSEngine>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcExternalLinks, "ExternalLinks")

} // namespace

ExternalLinks::ExternalLinks(UrlOpener *opener, QObject *parent) : QObject(parent), m_opener(opener) { }

ExternalLinks::~ExternalLinks() = default;

QUrl ExternalLinks::mailtoUrl(const QString &address)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address.trimmed());
    return url;
}

void ExternalLinks::open(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcExternalLinks, "not an address to open");
        return;
    }
    m_opened << url;
    if (!m_opener) {
        qCWarning(lcExternalLinks, "no URL opener in this run");
        return;
    }
    m_background.start(openWithOpener(url));
}

QCoro::Task<void> ExternalLinks::openWithOpener(QUrl url)
{
    const QString scheme = url.scheme();
    auto opening = m_opener->open(std::move(url));
    const bool opened = co_await std::move(opening);
    if (!opened)
        qCWarning(lcExternalLinks).noquote()
            << QStringLiteral("the system could not open a ") + scheme + QStringLiteral(" address");
}

ExternalLinks *ExternalLinks::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    ProviderTree *tree = ProviderTree::of(qmlEngine);
    UrlOpener *opener = tree ? tree->platform().urlOpener.get() : nullptr;
    auto *links = new ExternalLinks(opener);
    QJSEngine::setObjectOwnership(links, QJSEngine::JavaScriptOwnership);
    return links;
}

} // namespace veln
