#include "utils/ordered_json.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>

namespace veln::json {

namespace {

// Printable ASCII other than the quote and the backslash stands for itself in JSON.
bool isPlainAscii(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7f || u == u'"' || u == u'\\')
            return false;
    }
    return true;
}

void writeStringImpl(QByteArray &out, const QString &text)
{
    // Names, addresses and URLs are plain ASCII and are copied as they are: a catalogue holds
    // tens of thousands of them. Anything else is escaped by Qt (a one-element array, brackets
    // stripped), so both paths write exactly what QJsonDocument writes.
    if (isPlainAscii(text)) {
        out += '"';
        out += text.toLatin1();
        out += '"';
        return;
    }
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
            writeStringImpl(out, it.key().toString());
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
        writeStringImpl(out, value.toString());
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

void appendString(QByteArray &out, const QString &text)
{
    writeStringImpl(out, text);
}

QByteArray compact(const QCborValue &value)
{
    QByteArray out;
    write(out, value);
    return out;
}

} // namespace veln::json
