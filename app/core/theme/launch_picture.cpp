#include "theme/launch_picture.h"

#include "theme/app_colors.h"
#include "theme/velnvpn_styles.h"

#include <QImageReader>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace veln {

namespace {

// As SplashArtwork.qml has them.
constexpr qreal kTitleBarHeight = 56;
const QString kTitle = QStringLiteral("Veln VPN");
const QString kCapybara = QStringLiteral(":/assets/images/capybara_with_oranges.gif");

// Where anchors.centerIn puts an item of extent inner in outer: on a whole pixel.
qreal centred(qreal outer, qreal inner)
{
    return std::round((outer - inner) / 2);
}

} // namespace

LaunchPicture::LaunchPicture(QSize windowSize, qreal devicePixelRatio)
    : QQuickImageProvider(QQmlImageProviderBase::Image)
    , m_picture(paint(windowSize, devicePixelRatio))
{
}

QSize LaunchPicture::frameSize(QSize windowSize)
{
    return windowSize.boundedTo(kDesignFrame);
}

QImage LaunchPicture::paint(QSize windowSize, qreal devicePixelRatio)
{
    const QSizeF frame = frameSize(windowSize);
    QImage picture((frame * devicePixelRatio).toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(AppColors::color(AppColors::kNearWhite));
    QPainter painter(&picture);

    // The title in the app bar's title style, scaled as StyledText scales fonts (by the window's
    // width), its line centred in the bar.
    const qreal fontScale = qreal(windowSize.width()) / kDesignFrame.width();
    const TextStyle style = VelnVpnStyles::titleMedium();
    const QFont font = style.font(fontScale);
    // Laid out as Qt Quick lays out text: with the font's design metrics, the line's top where the
    // item's is (its extra line height below it), the item as wide as the line rounded up.
    QTextLayout layout(kTitle, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal lineHeight = style.height() > 0 ? style.lineHeightPixels(fontScale) : line.height();
    const qreal titleWidth = std::ceil(line.naturalTextWidth());
    painter.setPen(AppColors::color(AppColors::kInk));
    layout.draw(&painter, QPointF(centred(frame.width(), titleWidth), centred(kTitleBarHeight, lineHeight)));

    // The capybara's first frame, centred in the frame at its own size.
    const QImage capybara = QImageReader(kCapybara).read();
    painter.drawImage(QPointF(centred(frame.width(), capybara.width()), centred(frame.height(), capybara.height())),
                      capybara);
    return picture;
}

QImage LaunchPicture::requestImage(const QString &, QSize *size, const QSize &)
{
    if (size)
        *size = m_picture.deviceIndependentSize().toSize();
    return m_picture;
}

} // namespace veln
