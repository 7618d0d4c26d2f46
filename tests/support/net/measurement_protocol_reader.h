#pragma once

#include "support/net/test_https_server.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace veln::test {

// Reads a request as a GA4 Measurement Protocol collector does (POST /mp/collect with
// measurement_id and api_secret in the query and a JSON body), and lists what its validation
// would report: client_id, timestamp_micros, at most 25 events and 25 parameters each, the
// naming rules and reserved names, 100-character text values that are valid UTF-16, and the
// session_id and engagement_time_msec that session reports need.
class MeasurementProtocolReader
{
public:
    struct Event
    {
        QString name;
        QJsonObject params;
    };

    explicit MeasurementProtocolReader(const TestRequest &request);

    const QString &clientId() const { return m_clientId; }
    qint64 timestampMicros() const { return m_timestampMicros; }
    const QList<Event> &events() const { return m_events; }
    const QStringList &problems() const { return m_problems; }

private:
    void checkName(const QString &name, bool event);

    QString m_clientId;
    qint64 m_timestampMicros = 0;
    QList<Event> m_events;
    QStringList m_problems;
};

} // namespace veln::test
