#pragma once

#include <QString>

namespace veln {

// What the document viewer does to a bundled HTML document before Qt's rich text reads it, and
// the rule for the links a reader clicks in it. Free of the viewer, so it can be tested and
// fuzzed on its own.
class HtmlFilling
{
public:
    static inline const QString kAppName = QStringLiteral("Veln VPN");
    static inline const QString kAppNamePlaceholder = QStringLiteral("{{APP_NAME}}");
    static inline const QString kSupportEmailPlaceholder = QStringLiteral("{{SUPPORT_EMAIL}}");

    // Every "{{APP_NAME}}", then every "{{SUPPORT_EMAIL}}", replaced.
    static QString fillPlaceholders(QString html, const QString &supportEmail);
    // The viewer's styles: body text 0xCC1F1F22 (set by the viewer as the default colour),
    // links in the positive green with an underline of the same colour, headings and strong
    // text in the main ink. Qt's rich text reads a <style> element in the document's head.
    static QString withViewerStyles(QString html);
    // A link is followed only when its address is not empty and parses as an absolute URI.
    static bool isFollowable(const QString &link);
};

} // namespace veln
