#pragma once

#include "platform/tray_icon.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace veln::test {

// A tray icon that keeps what the client asked of it, in order (the offscreen platform has no
// tray).
class FakeTrayIcon : public TrayIcon
{
    Q_OBJECT
public:
    struct Call
    {
        QString method; // "initialise", "show", "setToolTip", "remove" (menus are kept apart)
        QString value;  // the tooltip, or "connected" / "disconnected"
    };

    using TrayIcon::TrayIcon;

    void initialise(const QString &toolTip = {}) override;
    void show(TrayStatus status) override;
    void setToolTip(const QString &toolTip) override;
    void remove() override;
    void setMenu(const TrayMenuItems &items) override;

    // Simulates a click on the item.
    void click() { Q_EMIT activated(); }
    // Simulates the user choosing a menu entry.
    void choose(TrayAction action) { Q_EMIT triggered(action); }

    QList<Call> calls;
    // The menu last set, and how many times one was.
    TrayMenuItems menu;
    int menuSets = 0;

    QStringList methods() const;
    // The value of every call to `method`.
    QStringList values(const QString &method) const;
    // The value of the last call to `method`, empty when there was none.
    QString last(const QString &method) const;
};

} // namespace veln::test
