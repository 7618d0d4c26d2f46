// bench_logging: the caller's cost of one log line and the writer's pace.
//   build/bench/logging/bench_logging
#include "utils/log_category.h"
#include "utils/log_console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace veln;

namespace {

VELN_LOGGING_CATEGORY(lcBench, "VpnService")

struct Figures
{
    double medianNs;
    double p99Ns;
    double worstUs;
    double drainMs;
};

// Logs `count` lines, timing each call, then waits until the writer has put them all out.
template<typename Log>
Figures run(LogConsole &console, int count, Log log)
{
    std::vector<qint64> ns(static_cast<size_t>(count));
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        log(i);
        ns[size_t(i)] = one.nsecsElapsed();
    }
    const qint64 logged = total.nsecsElapsed();
    console.flush();
    const qint64 drained = total.nsecsElapsed();
    std::sort(ns.begin(), ns.end());
    return {double(ns[ns.size() / 2]), double(ns[ns.size() * 99 / 100]), double(ns.back()) / 1000.0,
            double(drained - logged) / 1e6};
}

void print(const char *what, int count, const Figures &f)
{
    std::printf("%-44s %8d lines  median %6.0f ns  p99 %7.0f ns  worst %8.1f us  drained %7.1f ms after the last\n",
                what, count, f.medianNs, f.p99Ns, f.worstUs, f.drainMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Owned as the application's main owns it.
    LogConsole console;
    console.install();
    // The terminal is /dev/null here: what is measured is the client's path, not a terminal's.
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    QTemporaryDir folder;
    console.openFile(folder.filePath(QStringLiteral("logs/veln-vpn.log")));

    constexpr int kLines = 100000;
    const QString server = QStringLiteral("de1.example.org");
    const Figures plain = run(console, kLines, [&](int i) {
        qCInfo(lcBench).noquote() << QStringLiteral("changeServer ") + server + QStringLiteral(" (Germany ")
                                         + QString::number(i) + u')';
    });
    const Figures secret = run(console, kLines, [&](int i) {
        qCWarning(lcBench).noquote()
            << QStringLiteral("request %1 failed, Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.c2ln").arg(i);
    });
    const Figures off = run(console, kLines, [&](int i) { qCDebug(lcBench) << "a detail" << i; });

    ::dup2(saved, STDERR_FILENO);
    print("info line, 50 bytes (file rotating at 1 MiB)", kLines, plain);
    print("warning line with a token to scrub", kLines, secret);
    print("debug line, category off (the default)", kLines, off);
    return 0;
}
