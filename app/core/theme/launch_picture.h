#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace veln {

// The launch frame as one picture ("image://launch/splash"): what the splash's artwork shows in
// the design frame (the near-white page, the title bar's name, the capybara's first frame),
// painted by the CPU while the graphics driver still loads on its worker. A software rasteriser
// (llvmpipe, where most of a first frame's time goes) builds a pipeline for each kind of thing it
// draws: the page, the title's text and the picture cost three, one texture costs one, about 5 ms
// less on the first frame. The routed interface's splash, drawn by Qt Quick, takes its place; the
// two are compared pixel by pixel in the tests.
class LaunchPicture : public QQuickImageProvider
{
public:
    static inline const QString kProviderId = QStringLiteral("launch");
    // The design frame (ScreenScale.qml's): the window size where none is known.
    static constexpr QSize kDesignFrame{390, 844};

    // For a window of windowSize (device-independent pixels) at devicePixelRatio.
    LaunchPicture(QSize windowSize, qreal devicePixelRatio);

    // The design frame's size in a window of windowSize, as the application frame lays it out.
    static QSize frameSize(QSize windowSize);
    // The artwork as the frame of a window of windowSize shows it.
    static QImage paint(QSize windowSize, qreal devicePixelRatio);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QImage m_picture;
};

} // namespace veln
