#include "router/screen_directory.h"

#include <QDirIterator>
#include <QFileInfo>

namespace veln {

ScreenDirectory::ScreenDirectory(const QString &root, QObject *parent) : QObject(parent)
{
    QDirIterator files(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString name = file.completeBaseName();
        if (m_files.contains(name)) {
            qWarning("ScreenDirectory: two files are named %s.qml; screens need unique names", qPrintable(name));
            continue;
        }
        // ":/path" is the resource "qrc:/path".
        m_files.insert(name, QUrl(QStringLiteral("qrc") + file.filePath()));
    }
}

ScreenDirectory *ScreenDirectory::create(QQmlEngine *, QJSEngine *)
{
    // Stateless apart from the index: QML's own instance (QML owns it).
    return new ScreenDirectory();
}

QUrl ScreenDirectory::fileOf(const QString &screen) const
{
    return m_files.value(screen);
}

} // namespace veln
