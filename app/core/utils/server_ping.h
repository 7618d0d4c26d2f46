#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// How the server list shows a measured round trip (ServerListModel's "ping" role): the level of
// a figure and its icon. -1 (or any negative figure) is unknown: nothing could be measured, and
// the row shows a neutral mark instead of a guess.
class ServerPing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Level { Low, Normal, High, Unknown };
    Q_ENUM(Level)

    // Below 0 unknown; 1-50 low; 51-100 normal; 0 (no measurement gives it) or above 100 high.
    static Level levelOf(int pingMs);
    static QUrl iconOf(Level level);

    // For QML: the indicator's icon for a figure, and its level.
    Q_INVOKABLE QUrl iconFor(int pingMs) const { return iconOf(levelOf(pingMs)); }
    Q_INVOKABLE veln::ServerPing::Level levelFor(int pingMs) const { return levelOf(pingMs); }

    static ServerPing *create(QQmlEngine *, QJSEngine *);

private:
    ServerPing() = default;
};

} // namespace veln
