#include "router/route_table.h"

#include <QUrl>

namespace veln {

namespace {

QString joinPath(const QString &parent, const QString &child)
{
    if (child.startsWith(QLatin1Char('/')))
        return child;
    if (parent.endsWith(QLatin1Char('/')))
        return parent + child;
    return parent + QLatin1Char('/') + child;
}

Page pageFor(const Route &route, const QString &location, const QString &path, const QUrlQuery &query)
{
    Page page;
    page.location = location;
    page.path = path;
    page.routeName = route.name;
    page.screen = route.screen;
    page.titleKey = route.titleKey;
    if (route.arguments)
        page.arguments = route.arguments(query);
    return page;
}

Route document(const QString &path, const QString &asset, const QString &titleKey)
{
    return Route{path,
                 {},
                 QStringLiteral("HtmlScreen"),
                 titleKey,
                 [asset, titleKey](const QUrlQuery &) {
                     return QVariantMap{{QStringLiteral("document"), asset}, {QStringLiteral("titleKey"), titleKey}};
                 },
                 {}};
}

Route plain(const QString &path, const QString &screen, std::vector<Route> children = {})
{
    return Route{path, {}, screen, {}, {}, std::move(children)};
}

} // namespace

RouteTable::RouteTable(std::vector<Route> routes) : m_routes(std::move(routes))
{
    flatten(m_routes, QString(), {});
}

RouteTable RouteTable::application()
{
    return RouteTable(applicationRoutes());
}

std::vector<Route> RouteTable::applicationRoutes()
{
    std::vector<Route> routes;
    routes.push_back(plain(QStringLiteral("/"), QStringLiteral("AnimatedSplashScreen")));
    routes.push_back(plain(QStringLiteral("/main"), QStringLiteral("MainScreen"),
                           {plain(QStringLiteral("servers"), QStringLiteral("ServerListScreen")),
                            plain(QStringLiteral("choose_language"), QStringLiteral("ChooseLanguageScreen"))}));
    routes.push_back(plain(QStringLiteral("/privacy-notice"), QStringLiteral("PrivacyNoticeScreen")));
    routes.push_back(plain(QStringLiteral("/security-warning"), QStringLiteral("SecurityWarningScreen")));
    routes.push_back(document(QStringLiteral("/privacy_policy"), QStringLiteral("assets/html/privacy-policy.html"),
                              QStringLiteral("privacy_policy")));
    routes.push_back(document(QStringLiteral("/terms_of_use"), QStringLiteral("assets/html/tos.html"),
                              QStringLiteral("terms_of_use")));
    routes.push_back(plain(QStringLiteral("/login"), QStringLiteral("LoginScreen")));
    routes.push_back(Route{QStringLiteral("/verify-code"),
                           QStringLiteral("verify-code"),
                           QStringLiteral("VerifyCodeScreen"),
                           {},
                           [](const QUrlQuery &query) {
                               // Absent parameter: the empty text.
                               return QVariantMap{{QStringLiteral("email"),
                                                   query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded)}};
                           },
                           {}});
    return routes;
}

void RouteTable::flatten(const std::vector<Route> &routes, const QString &parentPath, std::vector<const Route *> chain)
{
    for (const Route &route : routes) {
        const QString full = joinPath(parentPath, route.path);
        std::vector<const Route *> own = chain;
        own.push_back(&route);
        m_flat.push_back(Flat{full, own});
        flatten(route.children, full, own);
    }
}

QString RouteTable::pathOf(const QString &location)
{
    QString path = location.section(QLatin1Char('#'), 0, 0);
    return path.section(QLatin1Char('?'), 0, 0);
}

std::optional<QList<Page>> RouteTable::match(const QString &location) const
{
    const QString withoutFragment = location.section(QLatin1Char('#'), 0, 0);
    const qsizetype queryAt = withoutFragment.indexOf(QLatin1Char('?'));
    const QString path = queryAt < 0 ? withoutFragment : withoutFragment.left(queryAt);
    const QUrlQuery query(queryAt < 0 ? QString() : withoutFragment.mid(queryAt + 1));

    for (const Flat &flat : m_flat) {
        if (flat.fullPath != path) // exact and case-sensitive
            continue;
        QList<Page> pages;
        QString ancestorPath;
        for (const Route *route : flat.chain) {
            ancestorPath = joinPath(ancestorPath, route->path);
            const bool own = route == flat.chain.back();
            // The parent's page stands for the parent's own location (without the child's query).
            pages.append(pageFor(*route, own ? withoutFragment : ancestorPath, own ? path : ancestorPath,
                                 own ? query : QUrlQuery()));
        }
        return pages;
    }
    return std::nullopt;
}

std::optional<QString> RouteTable::pathForName(const QString &name) const
{
    for (const Flat &flat : m_flat) {
        if (!flat.chain.back()->name.isEmpty() && flat.chain.back()->name == name)
            return flat.fullPath;
    }
    return std::nullopt;
}

} // namespace veln
