#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

class AutostartEntry;
class PreferencesService;

// The account view's two start-up switches: "Start Veln VPN when I log in" (the session's
// autostart entry, which starts the app minimised to the tray) and "Connect when Veln VPN
// starts" (a preference the connection controller reads after start-up). Both off by default.
class StartupSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY startAtLoginChanged)
    Q_PROPERTY(bool connectOnStart READ connectOnStart NOTIFY connectOnStartChanged)

public:
    StartupSettings(AutostartEntry &autostart, PreferencesService &preferences, QObject *parent = nullptr);

    static StartupSettings *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool startAtLogin() const { return m_startAtLogin; }
    bool connectOnStart() const;

    // The switch shows what the file system holds afterwards (a write that failed leaves it off).
    Q_INVOKABLE void setStartAtLogin(bool enabled);
    Q_INVOKABLE void setConnectOnStart(bool enabled);

Q_SIGNALS:
    void startAtLoginChanged();
    void connectOnStartChanged();

private:
    AutostartEntry &m_autostart;
    PreferencesService &m_preferences;
    bool m_startAtLogin = false;
};

} // namespace veln
