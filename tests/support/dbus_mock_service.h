#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>

namespace veln::test {

// A python3-dbusmock template (logind, notification_daemon, ...) alone on a private bus of its
// own (a dbus-daemon started for it), standing in for a service of the system or the session
// bus. Nothing of the machine's own buses is touched. Both processes end with the object.
class DbusMockService
{
public:
    // Starts the bus and the template and waits until `busName` is owned. isRunning() false
    // (and why() says why) when dbus-daemon or python3-dbusmock is missing or did not start.
    DbusMockService(const QString &templateName, const QString &busName);
    ~DbusMockService();

    bool isRunning() const { return m_running; }
    const QString &why() const { return m_why; }
    const QString &address() const { return m_address; }
    // A connection of this test's own to the private bus.
    QDBusConnection connection() const;

    // The mock's calls record (org.freedesktop.DBus.Mock.GetCalls on `path`): method names and
    // their string arguments, oldest first, each as its fields joined by U+001F.
    QStringList calls(const QString &path) const;
    // Emits a signal from `path` (org.freedesktop.DBus.Mock.EmitSignal).
    bool emitSignal(const QString &path, const QString &interface, const QString &name, const QString &signature,
                    const QVariantList &arguments) const;

private:
    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    QString m_connectionName;
    QString m_busName;
    QString m_why;
    bool m_running = false;
};

} // namespace veln::test
