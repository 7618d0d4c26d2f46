#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

namespace veln {

// One snack-bar notice as the messenger shows it.
struct Notice
{
    QString text;
    QColor color;
    QUrl icon;

    bool operator==(const Notice &other) const = default;
};

} // namespace veln
