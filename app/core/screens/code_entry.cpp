#include "screens/code_entry.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veln {

QString CodeEntry::fromPaste(const QString &pasted)
{
    QString code;
    for (const QChar c : pasted) {
        if (!c.isSpace())
            code.append(c);
    }
    return code.left(kLength);
}

QString CodeEntry::clipboardText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace veln
