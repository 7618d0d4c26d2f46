#include "screens/rich_text.h"

namespace veln {

QString RichText::escape(const QString &text)
{
    return text.toHtmlEscaped();
}

QString RichText::link(const QString &text, const QString &href, const QColor &color)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
        .arg(href.toHtmlEscaped(), color.name(QColor::HexRgb), text.toHtmlEscaped());
}

} // namespace veln
