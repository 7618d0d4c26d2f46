#pragma once

class QQuickWindow;

namespace veln {

// For start-up measurements, armed by the command-line flag --benchmark-first-frame (inert
// otherwise): prints "first-frame" once the window has presented a frame of the client's
// interface, and, once start-up has also finished, the process's peak resident memory
// ("peak-rss-kib N"); then quits.
void armFirstFrameProbe(QQuickWindow *window);
void reportStartupFinished();

} // namespace veln
