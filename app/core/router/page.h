#pragma once

#include <QString>
#include <QVariantMap>

namespace veln {

// One entry of the router's stack: a routed page, the built-in error page, or a dialog shown
// above them. `screen` names the QML component that draws it.
struct Page
{
    quint64 key = 0;       // unique for the life of the router; views use it to tell pages apart
    QString location;      // as navigated to, with its query ("" for a dialog)
    QString path;          // location without the query
    QString routeName;     // the route's name, if it has one
    QString screen;        // e.g. "MainScreen", "LogoutDialog", Page::errorScreen
    QVariantMap arguments; // the screen's arguments (e.g. "email")
    QString titleKey;      // translation key of the page's title, if it has one
    bool dialog = false;

    static inline const QString errorScreen = QStringLiteral("RouterErrorPage");

    QVariantMap toVariantMap() const;
};

} // namespace veln
