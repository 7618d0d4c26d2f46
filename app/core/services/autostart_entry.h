#pragma once

#include <QString>

namespace veln {

// "Start Veln VPN when I log in": the XDG autostart entry of the user's session
// ($XDG_CONFIG_HOME/autostart/<desktop file id>.desktop, else ~/.config/autostart/...), which
// starts the app minimised to the tray. Present means on; removing it turns it off. Writes are
// atomic; an entry that cannot be written or removed leaves the setting as it was.
class AutostartEntry
{
public:
    // desktopFileId: the application's desktop file id without ".desktop"; program: what the
    // entry runs (the installed program's name, or the path of the one running).
    AutostartEntry(QString desktopFileId, QString program, QString autostartFolder = QString());

    static QString defaultFolder();
    QString path() const;
    bool isEnabled() const;
    // True when the entry is now as asked.
    bool setEnabled(bool enabled);
    // The entry's text (for tests and for the file).
    QString contents() const;

    // The argument that starts the app without its window, in the tray only.
    static QString minimisedArgument() { return QStringLiteral("--minimized"); }

private:
    QString m_id;
    QString m_program;
    QString m_folder;
};

} // namespace veln
