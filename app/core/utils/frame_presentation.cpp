#include "utils/frame_presentation.h"

#include <QQuickWindow>

#include <atomic>
#include <memory>

namespace veln {

void onNextFramePresented(QQuickWindow *window, QObject *context, std::function<void()> done)
{
    // Set where the scene is synchronised (the render thread, or this one with the basic loop):
    // a frame swapped after that carries the items' current state. A frame swapped before it
    // (synchronised before this call) is passed over.
    auto synchronised = std::make_shared<std::atomic_bool>(false);
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window, [synchronised] { synchronised->store(true); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    // Delivered in `context`'s thread, and gone with `context`.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, context,
                                   [synchronised, connection, done = std::move(done)] {
                                       if (!synchronised->load() || !*connection)
                                           return;
                                       QObject::disconnect(*connection);
                                       done();
                                   });
    window->update();
}

} // namespace veln
