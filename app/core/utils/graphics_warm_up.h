#pragma once

#include <thread>

namespace veln {

// Loads the OpenGL driver on a worker thread while the main thread goes on with start-up.
// The first Qt Quick window asks the platform whether OpenGL can render on a thread, which
// makes a context and so loads the driver (Mesa's, with LLVM: tens of milliseconds of
// dynamic linking) on the main thread; begun earlier here, that work overlaps whatever the
// main thread does before it makes the window, and the window's own query then finds the
// driver loaded. Nothing is kept: the context is made and released on the worker.
// Inert where Qt Quick does not draw through OpenGL (software renderer, another graphics API).
// The destructor waits for the worker; make it after the application object and before the
// first window.
class GraphicsWarmUp
{
public:
    GraphicsWarmUp();
    ~GraphicsWarmUp();

    GraphicsWarmUp(const GraphicsWarmUp &) = delete;
    GraphicsWarmUp &operator=(const GraphicsWarmUp &) = delete;

private:
    std::thread m_worker;
};

} // namespace veln
