#include "screens/html_filling.h"

#include <QUrl>

namespace veln {

namespace {

const QString kViewerStyles = QStringLiteral("<style>"
                                             "a { color: #84B84C; text-decoration: underline; }"
                                             "h1, h2, h3, h4, h5, h6, strong { color: #1F1F22; }"
                                             "</style>");

} // namespace

QString HtmlFilling::fillPlaceholders(QString html, const QString &supportEmail)
{
    html.replace(kAppNamePlaceholder, kAppName);
    html.replace(kSupportEmailPlaceholder, supportEmail);
    return html;
}

QString HtmlFilling::withViewerStyles(QString html)
{
    const qsizetype head = html.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    if (head >= 0)
        return html.insert(head + 6, kViewerStyles);
    return kViewerStyles + html;
}

bool HtmlFilling::isFollowable(const QString &link)
{
    if (link.trimmed().isEmpty())
        return false;
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && !url.isRelative();
}

} // namespace veln
