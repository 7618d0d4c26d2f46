// A document as the viewer prepares it: any support address from the configuration and any
// document text, filled, styled, read by Qt's rich text, and every link in it put to the rule
// that decides whether a click is handed to the system. Input: address, NUL, document.
#include "screens/html_filling.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdlib>

using namespace veln;

// Rich text lays out with fonts, which need a GUI application (offscreen, no display).
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "veln-fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString supportEmail = QString::fromUtf8(split < 0 ? QByteArray() : input.left(split));
    const QString html = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));

    const QString filled = HtmlFilling::fillPlaceholders(html, supportEmail);
    // A placeholder survives only where the address itself brought one in.
    if (!supportEmail.contains(QLatin1String("{{")) && filled.contains(HtmlFilling::kSupportEmailPlaceholder))
        std::abort();
    QTextDocument document;
    document.setHtml(HtmlFilling::withViewerStyles(filled));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QString href = fragment.fragment().charFormat().anchorHref();
            if (!href.isEmpty())
                (void)HtmlFilling::isFollowable(href);
        }
    }
    return 0;
}
