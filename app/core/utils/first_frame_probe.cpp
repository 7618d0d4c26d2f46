#include "utils/first_frame_probe.h"

#include "utils/frame_presentation.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace veln {

namespace {

bool probing()
{
    static const bool armed = QCoreApplication::arguments().contains(QStringLiteral("--benchmark-first-frame"));
    return armed;
}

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

bool g_frameShown = false;
bool g_startupFinished = false;

// The peak is read once both have happened, and after the splash's image has had time to load
// and animate, so that it covers the whole start-up rather than the first frame alone.
void reportPeakWhenSettled()
{
    if (!g_frameShown || !g_startupFinished)
        return;
    QTimer::singleShot(300, [] {
        std::printf("peak-rss-kib %s\n", peakResidentKiB().constData());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace

void armFirstFrameProbe(QQuickWindow *window)
{
    if (!window || !probing())
        return;
    onNextFramePresented(window, window, [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        g_frameShown = true;
        reportPeakWhenSettled();
    });
}

void reportStartupFinished()
{
    if (!probing())
        return;
    g_startupFinished = true;
    reportPeakWhenSettled();
}

} // namespace veln
