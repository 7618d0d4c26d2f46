#include "utils/ordered_json.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>

namespace veln::json {

namespace {

void writeString(QByteArray &out, const QString &text)
{
    // Let Qt do the escaping: a one-element array, brackets stripped.
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += quoted.mid(1, quoted.size() - 2);
}

void write(QByteArray &out, const QCborValue &value)
{
    if (value.isMap()) {
        out += '{';
        bool first = true;
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, it.key().toString());
            out += ':';
            write(out, it.value());
        }
        out += '}';
    } else if (value.isArray()) {
        out += '[';
        bool first = true;
        for (const QCborValue &element : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            write(out, element);
        }
        out += ']';
    } else if (value.isString()) {
        writeString(out, value.toString());
    } else if (value.isInteger()) {
        out += QByteArray::number(value.toInteger());
    } else if (value.isDouble()) {
        const QByteArray number = QJsonDocument(QJsonArray{value.toDouble()}).toJson(QJsonDocument::Compact);
        out += number.mid(1, number.size() - 2);
    } else if (value.isBool()) {
        out += value.toBool() ? "true" : "false";
    } else {
        out += "null";
    }
}

} // namespace

QByteArray compact(const QCborValue &value)
{
    QByteArray out;
    write(out, value);
    return out;
}

} // namespace veln::json
