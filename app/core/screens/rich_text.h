#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// Builds the styled-text paragraphs of the screens from translated runs: plain runs escaped so
// that a translation can never inject markup, link runs as anchors that the Text reports through
// linkActivated.
class RichText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static RichText *create(QQmlEngine *, QJSEngine *) { return new RichText; }

    Q_INVOKABLE static QString escape(const QString &text);
    Q_INVOKABLE static QString link(const QString &text, const QString &href, const QColor &color);
};

} // namespace veln
