// The baseline: the least a Qt Quick application does to show one frame — the same application
// class as the client (QApplication) and one QML rectangle — then the same probe output.
#include <QApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickWindow window;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // With --text it also draws one line in the default font: the least a frame with any text
    // costs, since the first text loads the system's font configuration.
    const bool withText = app.arguments().contains(QStringLiteral("--text"));
    component.setData(withText ? "import QtQuick\nRectangle { anchors.fill: parent; color: \"#111111\"\n"
                                 "  Text { text: \"Veln VPN\"; color: \"white\" } }"
                               : "import QtQuick\nRectangle { anchors.fill: parent; color: \"#111111\" }",
                      QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    item->setParentItem(window.contentItem());
    window.resize(390, 844);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [] {
        static bool seen = false;
        if (seen)
            return;
        seen = true;
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(300, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    std::printf("peak-rss-kib %s\n", line.mid(6).trimmed().split(' ').first().constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    window.show();
    return app.exec();
}
