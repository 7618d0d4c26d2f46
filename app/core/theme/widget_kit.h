#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace veln {

// What the kit's QML blocks read from the enumerations' members (colours, sizes, icons).
class WidgetKit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // QML builds one per engine: it holds no state, so every one answers the same.
    explicit WidgetKit(QObject *parent = nullptr) : QObject(parent) { }

    // variant: a RoundButtonVariant member.
    Q_INVOKABLE QColor roundButtonColor(int variant) const;
    // variant: a LoaderVariant member; design units.
    Q_INVOKABLE qreal loaderStrokeWidth(int variant) const;
    Q_INVOKABLE qreal loaderSize(int variant) const;
    // type: a SnackBarType member.
    Q_INVOKABLE QColor snackBarColor(int type) const;
    Q_INVOKABLE QUrl snackBarIcon(int type) const;
};

} // namespace veln
