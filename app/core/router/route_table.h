#pragma once

#include "router/page.h"
#include "router/route.h"

#include <QList>

#include <optional>
#include <vector>

namespace veln {

// The application's routes and the matching of a location against them. Paths match exactly
// and case-sensitively; the query only feeds the screens' arguments.
class RouteTable
{
public:
    explicit RouteTable(std::vector<Route> routes);
    // Matching keeps pointers into the routes: moving keeps them valid, copying would not.
    RouteTable(RouteTable &&) = default;
    RouteTable &operator=(RouteTable &&) = default;
    RouteTable(const RouteTable &) = delete;
    RouteTable &operator=(const RouteTable &) = delete;

    // The routes of this application, in declaration order.
    static RouteTable application();
    // The same routes, for a table that adds its own (tests).
    static std::vector<Route> applicationRoutes();

    // The pages a location stands for (a child route: its parent's page, then its own), or
    // nothing when no route matches. Keys are left 0 for the router to assign.
    std::optional<QList<Page>> match(const QString &location) const;

    // "/verify-code" for "verify-code"; nothing for an unknown name.
    std::optional<QString> pathForName(const QString &name) const;

    // Splits "path?query", dropping a fragment.
    static QString pathOf(const QString &location);

private:
    struct Flat
    {
        QString fullPath;
        std::vector<const Route *> chain; // root first
    };
    void flatten(const std::vector<Route> &routes, const QString &parentPath, std::vector<const Route *> chain);

    std::vector<Route> m_routes;
    std::vector<Flat> m_flat;
};

} // namespace veln
