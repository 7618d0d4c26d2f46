#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// The rules of the six-cell code field: how long a code is, when continue may be pressed, and
// what a paste puts into the cells. Typing is not filtered (the field only stops at six
// characters); a pasted text loses its white space first, since codes are often copied from a
// mail as "531 864" or with a line break.
class CodeEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int length READ length CONSTANT)

public:
    static constexpr int kLength = 6;

    using QObject::QObject;
    static CodeEntry *create(QQmlEngine *, QJSEngine *) { return new CodeEntry; }

    int length() const { return kLength; }
    Q_INVOKABLE static bool isComplete(const QString &code) { return code.length() == kLength; }
    Q_INVOKABLE static QString fromPaste(const QString &pasted);
    // The system clipboard's text (QML has no clipboard of its own).
    Q_INVOKABLE static QString clipboardText();
    // Whether the e-mail's continue button may be pressed: one character of any kind is enough
    // (the address itself is checked when pressed).
    Q_INVOKABLE static bool canSubmitEmail(const QString &email) { return !email.isEmpty(); }
};

} // namespace veln
