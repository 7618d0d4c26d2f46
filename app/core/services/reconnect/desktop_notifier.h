#pragma once

#include "services/reconnect/reconnect_policy.h"

#include <QDBusConnection>
#include <QObject>

namespace veln {

class Translator;

// Shows the automatic reconnect's news as desktop notifications (org.freedesktop.Notifications
// on the session bus), in the interface's language: the tunnel dropped, it is back, reconnecting
// stopped and why. Each replaces the one before, so the desktop shows the latest news only.
// Nothing is shown for what the user did. Without a notification server the calls go unanswered
// and nothing else happens.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // `translator` gives the notifications' texts.
    DesktopNotifier(QDBusConnection sessionBus, const Translator &translator, QObject *parent = nullptr);

    // The translation keys of the texts (for tests and the notes).
    static QString stopKey(ReconnectPolicy::StopReason reason);

public Q_SLOTS:
    void tunnelDropped();
    void tunnelRestored();
    void reconnectStopped(veln::ReconnectPolicy::StopReason reason);

private:
    void notify(const QString &key, bool urgent);

    QDBusConnection m_bus;

    const Translator &m_translator;
    uint m_lastId = 0;
};

} // namespace veln
