#include "theme/text_style.h"

#include <cmath>

namespace veln {

TextStyle TextStyle::withColor(const QColor &color) const
{
    TextStyle copy = *this;
    copy.m_color = color;
    return copy;
}

QFont TextStyle::font(qreal fontScale) const
{
    QFont font(m_family);
    font.setPixelSize(std::max(1, int(std::lround(m_size * fontScale))));
    font.setWeight(QFont::Weight(m_weight));
    font.setUnderline(m_underline);
    if (m_letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return font;
}

qreal TextStyle::lineHeightPixels(qreal fontScale) const
{
    if (m_height <= 0)
        return 0;
    return std::lround(m_size * fontScale) * m_height;
}

} // namespace veln
