// The baseline: the least a Qt Quick application does to show one frame — the same application
// class as the client (QApplication) and one QML rectangle — then the same probe output as the
// client's (--benchmark-first-frame), so that both are measured by the same rules.
#include <QApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

QByteArray peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first();
    return "0";
}

// The client's timeline steps that have a counterpart here, on the same zero.
void mark(const char *step)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double launch = qEnvironmentVariable("VELN_BENCH_LAUNCH_NS").toDouble();
    std::printf("startup-mark %.2f %s\n", ((now.tv_sec * 1e9 + now.tv_nsec) - launch) / 1e6, step);
}

} // namespace

int main(int argc, char *argv[])
{
    mark("main");
    QApplication app(argc, argv);
    mark("application-object");
    QQuickWindow window;
    QQmlEngine engine;
    mark("window-and-engine");
    QQmlComponent component(&engine);
    // With --text it also draws one line in the default font: the least a frame with any text
    // costs, since the first text loads the system's font configuration.
    const bool withText = app.arguments().contains(QStringLiteral("--text"));
    component.setData(withText ? "import QtQuick\nRectangle { anchors.fill: parent; color: \"#111111\"\n"
                                 "  Text { text: \"Veln VPN\"; color: \"white\" } }"
                               : "import QtQuick\nRectangle { anchors.fill: parent; color: \"#111111\" }",
                      QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    item->setParentItem(window.contentItem());
    mark("launch-frame-built");
    window.resize(390, 844);
    // Delivered to the main thread, as the client's probe is.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&window] {
        static bool seen = false;
        if (seen)
            return;
        seen = true;
        mark("first-frame-presented");
        const auto api = window.rendererInterface()->graphicsApi();
        std::printf("renderer %s %s\n", qPrintable(QGuiApplication::platformName()),
                    api == QSGRendererInterface::Software ? "software"
                    : api == QSGRendererInterface::OpenGL ? "opengl"
                                                          : "other");
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(300, &window, [] {
            std::printf("peak-rss-kib %s\n", peakResidentKiB().constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    window.show();
    return app.exec();
}
