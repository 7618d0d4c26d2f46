// Cold start to the first frame, and peak resident memory once start-up has settled: veln-vpn
// beside a bare Qt Quick window (and the same window with one line of text), launched in turn
// in the same run so that all see the same machine state; the first of each round rotates, so
// that none always follows the same one. Also the client's start-up timeline.
//
// Every launch must report all of its figures: a launch that fails, stops early or never
// finishes start-up ends the benchmark with its reason rather than adding a figure it does not
// have (the client needs a Secret Service: run under scripts/with-keyring).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kLaunchLimitMs = 30000;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Sample
{
    double firstFrameMs = -1;
    double peakRssKiB = -1;
    QByteArray renderer;
    QList<std::pair<QByteArray, double>> marks;
    QString failure; // empty when every figure is there
};

Sample runOnce(const QString &program, const QStringList &arguments)
{
    Sample sample;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const qint64 launch = monotonicNs();
    environment.insert(QStringLiteral("VELN_BENCH_LAUNCH_NS"), QString::number(launch));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QByteArray pending;
    bool timedOut = false;
    auto take = [&](const QByteArray &line) {
        if (line == "first-frame" && sample.firstFrameMs < 0)
            sample.firstFrameMs = (monotonicNs() - launch) / 1e6;
        else if (line.startsWith("peak-rss-kib "))
            sample.peakRssKiB = line.mid(13).toDouble();
        else if (line.startsWith("renderer "))
            sample.renderer = line.mid(9);
        else if (line.startsWith("startup-failed "))
            sample.failure = QStringLiteral("start-up failed (%1)").arg(QString::fromUtf8(line.mid(15)));
        else if (line.startsWith("startup-mark ")) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3)
                sample.marks.append({parts[2], parts[1].toDouble()});
        }
    };
    while (true) {
        const bool running = process.state() != QProcess::NotRunning;
        if (running)
            process.waitForReadyRead(100);
        pending += process.readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            take(pending.left(end));
        if (!running)
            break;
        if ((monotonicNs() - launch) / 1000000 > kLaunchLimitMs) {
            timedOut = true;
            process.kill();
            process.waitForFinished(5000);
        }
    }
    if (!pending.isEmpty())
        take(pending);
    if (sample.failure.isEmpty()) {
        if (timedOut)
            sample.failure = QStringLiteral("still running after %1 s").arg(kLaunchLimitMs / 1000);
        else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            sample.failure = QStringLiteral("ended with exit code %1").arg(process.exitCode());
        else if (sample.firstFrameMs < 0)
            sample.failure = QStringLiteral("showed no frame");
        else if (sample.peakRssKiB <= 0)
            sample.failure = QStringLiteral("reported no peak memory");
    }
    if (!sample.failure.isEmpty())
        std::fprintf(stderr, "%s %s: %s\n%s\n", qPrintable(program), qPrintable(arguments.join(' ')),
                     qPrintable(sample.failure), process.readAllStandardError().right(4000).constData());
    return sample;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

struct Series
{
    QString name;
    QString program;
    QStringList arguments;
    QList<double> ms, rssKiB;
    QList<QByteArray> renderers;
    QHash<QByteArray, QList<double>> marks;
    QList<QByteArray> markOrder;

    bool add(const Sample &sample)
    {
        if (!sample.failure.isEmpty())
            return false;
        ms << sample.firstFrameMs;
        rssKiB << sample.peakRssKiB;
        if (!renderers.contains(sample.renderer))
            renderers << sample.renderer;
        for (const auto &[step, at] : sample.marks) {
            if (!marks.contains(step))
                markOrder << step;
            marks[step] << at;
        }
        return true;
    }
    QByteArray spread(const QList<double> &values, double scale) const
    {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return QByteArray::number(*low / scale, 'f', 1) + "–" + QByteArray::number(*high / scale, 'f', 1);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds =
        qEnvironmentVariableIntValue("VELN_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("VELN_BENCH_RUNS") : 9;
    auto make = [](const char *name, const char *program, QStringList arguments) {
        Series s;
        s.name = QString::fromUtf8(name);
        s.program = QString::fromUtf8(program);
        s.arguments = std::move(arguments);
        return s;
    };
    QList<Series> series{
        make("veln-vpn", VELN_APP_BINARY, {QStringLiteral("--benchmark-first-frame")}),
        make("bare window", BARE_WINDOW_BINARY, {}),
        make("bare window with text", BARE_WINDOW_BINARY, {QStringLiteral("--text")}),
    };
    // VELN_BENCH_BEFORE names another build's veln-vpn (an earlier commit's), measured in the
    // same rounds, so that a change is judged against its before on the same machine state.
    const QString before = qEnvironmentVariable("VELN_BENCH_BEFORE");
    if (!before.isEmpty())
        series.append(make("veln-vpn before", qPrintable(before), {QStringLiteral("--benchmark-first-frame")}));
    const auto failed = [] {
        std::fprintf(stderr, "startup: a launch failed, so there are no figures (veln-vpn needs a Secret Service: "
                             "run this under scripts/with-keyring)\n");
        return 1;
    };
    // One warm-up launch of each, so that all start from the same page-cache state.
    for (const Series &s : series)
        if (!runOnce(s.program, s.arguments).failure.isEmpty())
            return failed();
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < series.size(); ++i) {
            Series &s = series[(round + i) % series.size()];
            if (!s.add(runOnce(s.program, s.arguments)))
                return failed();
        }
    }
    const Series &veln = series[0], &bare = series[1], &text = series[2];
    const double a = median(veln.ms), b = median(bare.ms), t = median(text.ms);
    const double ar = median(veln.rssKiB), br = median(bare.rssKiB), tr = median(text.rssKiB);
    std::printf("startup: %d rounds of one launch each, first of a round rotating; medians [min–max]\n", rounds);
    for (const Series &s : series)
        std::printf("  %-22s drawn by %s\n", qPrintable(s.name),
                    s.renderers.join(", ").isEmpty() ? "(that build does not say)" : s.renderers.join(", ").constData());
    std::printf("  first frame: veln-vpn %.1f ms [%s], bare window %.1f ms [%s], ratio %.2f (goal <= 1.15)\n", a,
                veln.spread(veln.ms, 1).constData(), b, bare.spread(bare.ms, 1).constData(), a / b);
    std::printf("  peak RSS:    veln-vpn %.1f MiB [%s], bare window %.1f MiB [%s], ratio %.2f (goal <= 1.25)\n",
                ar / 1024, veln.spread(veln.rssKiB, 1024).constData(), br / 1024,
                bare.spread(bare.rssKiB, 1024).constData(), ar / br);
    std::printf("  beside a bare window with one line of text: first frame %.1f ms [%s] (ratio %.2f), "
                "peak RSS %.1f MiB (ratio %.2f)\n",
                t, text.spread(text.ms, 1).constData(), a / t, tr / 1024, ar / tr);
    if (series.size() > 3) {
        const Series &old = series[3];
        const double o = median(old.ms), orss = median(old.rssKiB);
        std::printf("  before (%s): first frame %.1f ms [%s] (ratio %.2f), peak RSS %.1f MiB (ratio %.2f)\n",
                    qPrintable(before), o, old.spread(old.ms, 1).constData(), o / b, orss / 1024, orss / br);
    }
    std::printf("  start-up timeline, median ms since launch (veln-vpn's frame reaches this benchmark at %.1f):\n", a);
    std::printf("    %-24s %17s %11s %11s %11s\n", "step", "veln-vpn (+step)", "bare", "bare+text",
                series.size() > 3 ? "before" : "");
    QList<std::pair<double, QByteArray>> timeline;
    for (const QByteArray &step : veln.markOrder)
        timeline.append({median(veln.marks[step]), step});
    std::stable_sort(timeline.begin(), timeline.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    auto other = [](const Series &s, const QByteArray &step) {
        return s.marks.contains(step) ? QByteArray::number(median(s.marks[step]), 'f', 1) : QByteArray();
    };
    double previous = 0;
    for (const auto &[at, step] : timeline) {
        std::printf("    %-24s %8.1f (+%5.1f) %11s %11s %11s\n", step.constData(), at, at - previous,
                    other(bare, step).constData(), other(text, step).constData(),
                    series.size() > 3 ? other(series[3], step).constData() : "");
        previous = at;
    }
    return 0;
}
