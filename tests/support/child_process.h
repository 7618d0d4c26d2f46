#pragma once

#include <QProcess>
#include <QSocketNotifier>

#include <memory>

class QCoreApplication;

namespace veln::test {

// Ends a child the test started: asks it to terminate, waits up to `graceMs` with the event loop
// running (the child may be waiting on this process's answers), then kills it.
void stopChild(QProcess &process, int graceMs = 10000);

// For a child process driven by a test through its standard input: quits `app` once the parent
// closes that input (or goes away). Keep the notifier for as long as the child runs.
std::unique_ptr<QSocketNotifier> quitWhenInputCloses(QCoreApplication &app);

} // namespace veln::test
