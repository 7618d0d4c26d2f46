#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// Finds the QML file that draws a routed screen or dialog by convention: the file named after the
// screen ("LoginScreen" -> LoginScreen.qml), wherever it lives in the interface's folders
// (screens/<feature>/, widgets/...). The folders are read once, from the compiled-in module.
class ScreenDirectory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // root: the module's interface folder in the resources.
    explicit ScreenDirectory(const QString &root = QStringLiteral(":/qt/qml/Veln/ui"), QObject *parent = nullptr);

    static ScreenDirectory *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The file's URL, or an empty URL when no file has the screen's name.
    Q_INVOKABLE QUrl fileOf(const QString &screen) const;

private:
    QHash<QString, QUrl> m_files;
};

} // namespace veln
