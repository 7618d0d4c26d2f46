#include "utils/first_frame_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace veln {

namespace {

QByteArray peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first();
    }
    return "0";
}

} // namespace

void armFirstFrameProbe(QQuickWindow *window, bool interfaceShown)
{
    if (!interfaceShown || !QCoreApplication::arguments().contains(QStringLiteral("--benchmark-first-frame")))
        return;
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        delete connection;
        std::printf("first-frame\n");
        std::fflush(stdout);
        // Let the splash's image finish loading before reading the peak.
        QTimer::singleShot(300, [] {
            std::printf("peak-rss-kib %s\n", peakResidentKiB().constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    window->update();
}

} // namespace veln
