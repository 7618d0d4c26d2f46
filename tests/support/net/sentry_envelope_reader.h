#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace veln::test {

// Reads a request body as Sentry's ingestion does, by its documented envelope format: a JSON
// header line, then items, each a JSON header line (with "type", and "length" when the payload
// is measured) and its payload; newlines are "\n". Every departure from the envelope and
// event formats is listed in `problems`, so a test can say what a real collector would refuse
// or misread.
class SentryEnvelopeReader
{
public:
    struct Item
    {
        QJsonObject header;
        QByteArray payload;
    };

    explicit SentryEnvelopeReader(const QByteArray &body);

    const QJsonObject &header() const { return m_header; }
    const QList<Item> &items() const { return m_items; }
    // The payload of the first "event" item; empty when there is none.
    QJsonObject event() const;
    // The frames of the event's first exception, oldest call first.
    QList<QJsonObject> frames() const;
    const QStringList &problems() const { return m_problems; }

private:
    void checkHeader();
    void checkEvent(const QJsonObject &event);

    QJsonObject m_header;
    QList<Item> m_items;
    QStringList m_problems;
};

} // namespace veln::test
