#include "utils/graphics_warm_up.h"

#include "utils/first_frame_probe.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace veln {

GraphicsWarmUp::GraphicsWarmUp()
{
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    m_worker = std::thread([] {
        // A context needs no surface to be made; making it chooses a configuration, which is
        // what loads the driver. Where OpenGL is not available it just fails.
        QOpenGLContext context;
        context.create();
        markStartup("graphics-driver-loaded");
    });
}

GraphicsWarmUp::~GraphicsWarmUp()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace veln
