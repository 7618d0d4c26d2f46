#include "utils/first_frame_probe.h"

#include "utils/frame_presentation.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSGRendererInterface>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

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

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const char *graphicsApiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "opengl";
    case QSGRendererInterface::Vulkan:
        return "vulkan";
    default:
        return "other";
    }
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
    onNextFramePresented(window, window, [window] {
        markStartup("first-frame-presented");
        // What drew it, so that figures of different paths are never compared unknowingly.
        std::printf("renderer %s %s\n", qPrintable(QGuiApplication::platformName()),
                    graphicsApiName(window->rendererInterface()->graphicsApi()));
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
    markStartup("startup-finished");
    g_startupFinished = true;
    reportPeakWhenSettled();
}

void reportStartupFailed(const char *reason)
{
    if (!probing())
        return;
    std::printf("startup-failed %s\n", reason);
    std::fflush(stdout);
    // Queued: a failure before the event loop runs would otherwise be forgotten by exec().
    QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
}

namespace {

void printMark(const char *step)
{
    static const qint64 zero = [] {
        bool given = false;
        const qint64 launch = qEnvironmentVariable("VELN_BENCH_LAUNCH_NS").toLongLong(&given);
        return given ? launch : monotonicNs();
    }();
    std::printf("startup-mark %.2f %s\n", double(monotonicNs() - zero) / 1e6, step);
    std::fflush(stdout);
}

} // namespace

void markMainEntered(int argc, char **argv)
{
    // No application object yet to read the arguments from.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--benchmark-first-frame") == 0) {
            printMark("main");
            return;
        }
    }
}

void markStartup(const char *step)
{
    if (probing())
        printMark(step);
}

} // namespace veln
