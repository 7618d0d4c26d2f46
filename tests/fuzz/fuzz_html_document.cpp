// A document as the viewer prepares it: any support address from the configuration and any
// document text, filled, styled, and every link in it put to the rule that decides whether a
// click is handed to the system. Input: address, NUL, document.
//
// Qt's rich-text parse of the result is left out: it is Qt's own code (Qt fuzzes
// QTextDocument::setHtml itself), it needs a GUI application and fonts, and it held this target
// to about 600 inputs a second. The links are found here the way a reader meets them, as href
// values, quoted or not; the rule is also put to the raw text, so no shape of link escapes it.
#include "screens/html_filling.h"

#include <QRegularExpression>

#include <cstdlib>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression hrefs(QStringLiteral(R"re(href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString supportEmail = QString::fromUtf8(split < 0 ? QByteArray() : input.left(split));
    const QString html = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));

    const QString filled = HtmlFilling::fillPlaceholders(html, supportEmail);
    // An address as the configuration gives one (an '@', no braces) leaves no placeholder
    // behind, whatever the document nests around its own. (An empty address may join the text on
    // either side of a placeholder into another, and a fragment of the placeholder's own name
    // may too: neither is an address.)
    const bool plainAddress = supportEmail.contains(u'@') && !supportEmail.contains(u'{') && !supportEmail.contains(u'}');
    if (plainAddress && filled.contains(HtmlFilling::kSupportEmailPlaceholder))
        std::abort();
    const QString styled = HtmlFilling::withViewerStyles(filled);
    // Styling adds to the document and never drops any of it.
    if (styled.size() < filled.size())
        std::abort();
    for (auto match = hrefs.globalMatch(styled); match.hasNext();) {
        const auto link = match.next();
        const QString href = link.captured(1) + link.captured(2) + link.captured(3);
        // An empty link is never handed to the system.
        if (HtmlFilling::isFollowable(href) && href.trimmed().isEmpty())
            std::abort();
    }
    (void)HtmlFilling::isFollowable(html);
    return 0;
}
