#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veln {

// Input rules the sign-in screens apply before anything is sent.
class ValidatorService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The whole text must match the e-mail rule; it is not trimmed first.
    Q_INVOKABLE static bool isValidEmail(const QString &text);
};

} // namespace veln
