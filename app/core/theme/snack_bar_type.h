#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace veln {

// The kinds of notice; each carries its strip colour and its icon (a single-colour SVG,
// tinted white where shown). In QML: SnackBarType.Error.
namespace SnackBarType {
Q_NAMESPACE
QML_ELEMENT

// QML reads enumeration values only when they begin with a capital: Error.
enum Value { Error };
Q_ENUM_NS(Value)

QColor color(Value type);
QUrl icon(Value type);
// "SnackBarType.error"
QString textForm(Value type);

} // namespace SnackBarType
} // namespace veln
