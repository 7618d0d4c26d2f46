#pragma once

class QQuickWindow;

namespace veln {

// For start-up measurements: once the window has presented a frame that shows the client's
// interface, prints "first-frame" and the process's peak resident memory, then quits.
// Armed by the command-line flag --benchmark-first-frame; inert otherwise.
void armFirstFrameProbe(QQuickWindow *window, bool interfaceShown);

} // namespace veln
