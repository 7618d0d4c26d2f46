#include "services/autostart_entry.h"

#include "utils/log_category.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcAutostartEntry, "AutostartEntry")

} // namespace

namespace {
// A program path with spaces or quotes is quoted the way freedesktop.org's Desktop Entry format
// asks for an Exec key (and the backslashes doubled once more for the string value).
QString quotedForExec(const QString &program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool plain = true;
    for (const QChar c : program)
        plain = plain && !reserved.contains(c);
    if (plain)
        return program;
    QString quoted = program;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\\\""));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\\\`"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("\\\\$"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

AutostartEntry::AutostartEntry(QString desktopFileId, QString program, QString autostartFolder)
    : m_id(std::move(desktopFileId))
    , m_program(std::move(program))
    , m_folder(autostartFolder.isEmpty() ? defaultFolder() : std::move(autostartFolder))
{
}

QString AutostartEntry::defaultFolder()
{
    // $XDG_CONFIG_HOME, else ~/.config (Qt's GenericConfigLocation reads the same).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartEntry::path() const
{
    return m_folder + QLatin1Char('/') + m_id + QStringLiteral(".desktop");
}

bool AutostartEntry::isEnabled() const
{
    return QFile::exists(path());
}

QString AutostartEntry::contents() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.4\n"
                          "Name=Veln VPN\n"
                          "Comment=Starts Veln VPN in the tray when you log in\n"
                          "Exec=%1 %2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedForExec(m_program), minimisedArgument(), m_id);
}

bool AutostartEntry::setEnabled(bool enabled)
{
    if (!enabled) {
        const bool removed = !isEnabled() || QFile::remove(path());
        if (removed)
            qCInfo(lcAutostartEntry).noquote() << QStringLiteral("removed ") + path();
        else
            qCWarning(lcAutostartEntry).noquote() << QStringLiteral("could not remove ") + path();
        return removed;
    }
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcAutostartEntry).noquote() << QStringLiteral("could not make ") + m_folder;
        return false;
    }
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCWarning(lcAutostartEntry).noquote()
            << QStringLiteral("could not write ") + path() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    file.write(contents().toUtf8());
    const bool written = file.commit();
    if (written)
        qCInfo(lcAutostartEntry).noquote() << QStringLiteral("wrote ") + path();
    else
        qCWarning(lcAutostartEntry).noquote() << QStringLiteral("could not write ") + path();
    return written;
}

} // namespace veln
