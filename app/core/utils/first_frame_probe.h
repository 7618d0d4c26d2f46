#pragma once

class QQuickWindow;

namespace veln {

// For start-up measurements, armed by the command-line flag --benchmark-first-frame (inert
// otherwise): prints "first-frame" once the window has presented a frame of the client's
// interface, and, once start-up has also finished, the process's peak resident memory
// ("peak-rss-kib N"); then quits. A start-up that stops with an error prints
// "startup-failed <reason>" and quits with 1, so that a benchmark never waits for a peak
// that cannot come nor takes a broken start for a fast one.
void armFirstFrameProbe(QQuickWindow *window);
void reportStartupFinished();
void reportStartupFailed(const char *reason);

// One step of the start-up timeline: "startup-mark <ms> <step>", in milliseconds since the
// launch. The launcher names its launch instant in VELN_BENCH_LAUNCH_NS (CLOCK_MONOTONIC, in
// nanoseconds) so that the timeline and its own first-frame figure share a zero; without it the
// zero is the first mark. Inert unless armed; `step` is a literal without spaces.
void markStartup(const char *step);
// The timeline's first step, "main": what the process took to load before its own code ran.
// Called first thing in main(), before the application object exists.
void markMainEntered(int argc, char **argv);

} // namespace veln
