#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>

namespace veln::json {

// Records write their JSON with a fixed key order, which QJsonObject (sorted keys) cannot keep.
// They build a QCborMap (insertion-ordered) and this writes it as compact JSON text.
QByteArray compact(const QCborValue &value);

// Appends `text` as a JSON string, escaped exactly as compact() escapes it. For records written
// directly into one buffer, without a QCborMap per record (thousands of servers).
void appendString(QByteArray &out, const QString &text);

} // namespace veln::json
