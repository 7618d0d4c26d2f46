// Cold start to the first frame, and peak resident memory once start-up has settled: veln-vpn
// beside a bare Qt Quick window (and the same window with one line of text), measured
// alternately in the same run so all see the same machine state.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample
{
    double firstFrameMs = -1;
    double peakRssKiB = -1;
};

Sample runOnce(const QString &program, const QStringList &arguments)
{
    Sample sample;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (sample.firstFrameMs < 0 && output.contains("first-frame"))
            sample.firstFrameMs = clock.nsecsElapsed() / 1e6;
        if (clock.elapsed() > 30000) {
            process.kill();
            break;
        }
        if (process.state() == QProcess::NotRunning && !process.bytesAvailable())
            break;
    }
    process.waitForFinished(5000);
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("peak-rss-kib "))
            sample.peakRssKiB = line.mid(13).toDouble();
    if (sample.firstFrameMs < 0)
        std::fprintf(stderr, "%s did not show a frame:\n%s\n", qPrintable(program), process.readAllStandardError().constData());
    return sample;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("VELN_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("VELN_BENCH_RUNS") : 7;
    QList<double> appMs, bareMs, textMs, appRss, bareRss, textRss;
    const QString bare = QStringLiteral(BARE_WINDOW_BINARY);
    const QString veln = QStringLiteral(VELN_APP_BINARY);
    const QStringList probe{QStringLiteral("--benchmark-first-frame")};
    const QStringList withText{QStringLiteral("--text")};
    // One warm-up of each so that all start from the same page-cache state.
    runOnce(bare, {});
    runOnce(bare, withText);
    runOnce(veln, probe);
    for (int i = 0; i < runs; ++i) {
        const Sample b = runOnce(bare, {});
        const Sample t = runOnce(bare, withText);
        const Sample v = runOnce(veln, probe);
        if (b.firstFrameMs < 0 || t.firstFrameMs < 0 || v.firstFrameMs < 0)
            return 1;
        bareMs << b.firstFrameMs;
        textMs << t.firstFrameMs;
        appMs << v.firstFrameMs;
        bareRss << b.peakRssKiB;
        textRss << t.peakRssKiB;
        appRss << v.peakRssKiB;
    }
    const double a = median(appMs), b = median(bareMs), t = median(textMs);
    const double ar = median(appRss), br = median(bareRss), tr = median(textRss);
    std::printf("startup: %d runs each, medians (QT_QPA_PLATFORM=%s)\n", runs, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  first frame: veln-vpn %.1f ms, bare window %.1f ms, ratio %.2f (goal <= 1.30)\n", a, b, a / b);
    std::printf("  peak RSS:    veln-vpn %.1f MiB, bare window %.1f MiB, ratio %.2f (goal <= 1.50)\n", ar / 1024, br / 1024, ar / br);
    std::printf("  beside a bare window with one line of text: first frame %.1f ms (ratio %.2f), peak RSS %.1f MiB (ratio %.2f)\n",
                t, a / t, tr / 1024, ar / tr);
    return 0;
}
