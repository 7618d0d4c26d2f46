// bench_idle_shimmer: CPU time of the process over equal spans with a skeleton screen (a
// ShimmerWrapper and a LoaderIndicator) visible, and then with the same items hidden.
// The animations run only while visible, so the hidden span should cost next to nothing.
//
//   bench_idle_shimmer [seconds per span, default 3]
//   (run under xvfb-run for the OpenGL renderer; offscreen uses the software renderer)
#include "engine/engine.h"
#include "theme/app_theme.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Lets the event loop run (sleeping when idle) for the given time.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int span = (argc > 1 ? QByteArray(argv[1]).toInt() : 3) * 1000;
    veln::AppTheme::install();
    veln::Engine engine;
    QQuickWindow window;
    window.resize(390, 844);
    engine.setWindow(&window);

    QQmlComponent component(engine.qmlEngine());
    component.setData(R"(
        import QtQuick
        import Veln
        Item {
            anchors.fill: parent
            property alias skeleton: skeleton
            Column {
                id: skeleton
                width: parent.width
                ShimmerWrapper {
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 8
                        Repeater { model: 8; ShimmerBox { height: 48; radius: 12 } }
                    }
                }
                LoaderIndicator { }
            }
        })",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    window.show();
    spin(500);

    const char *renderer =
        window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "rhi";
    double start = cpuSeconds();
    spin(span);
    const double shown = cpuSeconds() - start;

    root->property("skeleton").value<QQuickItem *>()->setVisible(false);
    spin(300);
    start = cpuSeconds();
    spin(span);
    const double hidden = cpuSeconds() - start;

    std::printf("renderer=%s span=%.1fs cpu_visible=%.3fs cpu_hidden=%.3fs\n", renderer, span / 1000.0, shown, hidden);
    delete root;
    return 0;
}
