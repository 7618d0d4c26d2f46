#pragma once

#include <QString>
#include <QUrlQuery>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace veln {

// One entry of the route table. A child's path is relative to its parent's; its page lies
// above its parent's page in the stack.
struct Route
{
    QString path;   // "/" , "/main", or relative for a child: "servers"
    QString name;   // only routes that are navigated to by name have one
    QString screen; // QML component that draws the page
    QString titleKey;
    // Builds the screen's arguments from the location's query; absent = no arguments.
    std::function<QVariantMap(const QUrlQuery &query)> arguments;
    std::vector<Route> children;
};

} // namespace veln
