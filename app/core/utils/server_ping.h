#pragma once

#include <QObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// The server list's simulated ping: a made-up figure per row, redrawn every few seconds, that
// only looks like a measurement. An available server (status true) draws from 0 to 70 ms, any
// other from 50 to 120 ms. Nothing is measured and nothing goes over the network.
class ServerPing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // How often a row draws a new figure.
    Q_PROPERTY(int refreshInterval READ refreshInterval CONSTANT)

public:
    enum class Level { Low, Normal, High };
    Q_ENUM(Level)

    static constexpr int kRefreshIntervalMs = 5000;

    // A uniform draw from the range the status selects.
    static int draw(bool status, QRandomGenerator &random);
    // 1-50 low, 51-100 normal; 0 (a figure that cannot be right) or above 100 high.
    static Level levelOf(int pingMs);
    static QUrl iconOf(Level level);

    // For QML: a draw from the process's random source, and the indicator's icon for a figure.
    Q_INVOKABLE int draw(bool status) const;
    Q_INVOKABLE QUrl iconFor(int pingMs) const { return iconOf(levelOf(pingMs)); }
    Q_INVOKABLE veln::ServerPing::Level levelFor(int pingMs) const { return levelOf(pingMs); }

    int refreshInterval() const { return kRefreshIntervalMs; }

    static ServerPing *create(QQmlEngine *, QJSEngine *);

private:
    ServerPing() = default;
};

} // namespace veln
