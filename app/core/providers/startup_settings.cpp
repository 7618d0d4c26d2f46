#include "providers/startup_settings.h"

#include "providers/provider_tree.h"
#include "services/autostart_entry.h"
#include "services/preferences_service.h"

namespace veln {

StartupSettings::StartupSettings(AutostartEntry &autostart, PreferencesService &preferences, QObject *parent)
    : QObject(parent)
    , m_autostart(autostart)
    , m_preferences(preferences)
    , m_startAtLogin(autostart.isEnabled())
{
}

StartupSettings *StartupSettings::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<StartupSettings>(qmlEngine);
}

bool StartupSettings::connectOnStart() const
{
    return m_preferences.getConnectOnStart();
}

void StartupSettings::setStartAtLogin(bool enabled)
{
    m_autostart.setEnabled(enabled);
    const bool now = m_autostart.isEnabled();
    if (now == m_startAtLogin)
        return;
    m_startAtLogin = now;
    Q_EMIT startAtLoginChanged();
}

void StartupSettings::setConnectOnStart(bool enabled)
{
    if (enabled == connectOnStart())
        return;
    m_preferences.setConnectOnStart(enabled);
    Q_EMIT connectOnStartChanged();
}

} // namespace veln
