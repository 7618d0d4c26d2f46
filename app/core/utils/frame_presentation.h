#pragma once

#include <functional>

class QObject;
class QQuickWindow;

namespace veln {

// Calls `done` once, in `context`'s thread, when the window has presented a frame that shows its
// items as they are now. With a threaded render loop a frame synchronised earlier may still be
// on its way to the screen when this is called; that one does not count. Several frames can
// be signalled before `done` runs: it still runs once. Nothing happens if `context` goes first.
void onNextFramePresented(QQuickWindow *window, QObject *context, std::function<void()> done);

} // namespace veln
