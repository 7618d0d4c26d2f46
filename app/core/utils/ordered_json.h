#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>

namespace veln::json {

// Records write their JSON with a fixed key order, which QJsonObject (sorted keys) cannot keep.
// They build a QCborMap (insertion-ordered) and this writes it as compact JSON text.
QByteArray compact(const QCborValue &value);

} // namespace veln::json
