#include "support/child_process.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace veln::test {

void stopChild(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

std::unique_ptr<QSocketNotifier> quitWhenInputCloses(QCoreApplication &app)
{
    auto input = std::make_unique<QSocketNotifier>(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (::read(fileno(stdin), buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return input;
}

} // namespace veln::test
