#include "support/net/measurement_protocol_reader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace veln::test {

namespace {

const QStringList kReservedEventNames{QStringLiteral("ad_activeview"),
                                      QStringLiteral("ad_click"),
                                      QStringLiteral("ad_exposure"),
                                      QStringLiteral("ad_impression"),
                                      QStringLiteral("ad_query"),
                                      QStringLiteral("ad_reward"),
                                      QStringLiteral("adunit_exposure"),
                                      QStringLiteral("app_clear_data"),
                                      QStringLiteral("app_exception"),
                                      QStringLiteral("app_install"),
                                      QStringLiteral("app_remove"),
                                      QStringLiteral("app_store_refund"),
                                      QStringLiteral("app_store_subscription_cancel"),
                                      QStringLiteral("app_store_subscription_renew"),
                                      QStringLiteral("app_update"),
                                      QStringLiteral("app_upgrade"),
                                      QStringLiteral("click"),
                                      QStringLiteral("dynamic_link_app_open"),
                                      QStringLiteral("dynamic_link_app_update"),
                                      QStringLiteral("dynamic_link_first_open"),
                                      QStringLiteral("error"),
                                      QStringLiteral("file_download"),
                                      QStringLiteral("firebase_campaign"),
                                      QStringLiteral("first_open"),
                                      QStringLiteral("first_visit"),
                                      QStringLiteral("form_start"),
                                      QStringLiteral("form_submit"),
                                      QStringLiteral("in_app_purchase"),
                                      QStringLiteral("notification_dismiss"),
                                      QStringLiteral("notification_foreground"),
                                      QStringLiteral("notification_open"),
                                      QStringLiteral("notification_receive"),
                                      QStringLiteral("os_update"),
                                      QStringLiteral("page_view"),
                                      QStringLiteral("scroll"),
                                      QStringLiteral("session_start"),
                                      QStringLiteral("user_engagement"),
                                      QStringLiteral("view_complete"),
                                      QStringLiteral("video_progress"),
                                      QStringLiteral("video_start"),
                                      QStringLiteral("view_search_results")};
const QStringList kReservedPrefixes{QStringLiteral("_"), QStringLiteral("firebase_"), QStringLiteral("ga_"),
                                    QStringLiteral("google_"), QStringLiteral("gtag.")};

bool validUtf16(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

void MeasurementProtocolReader::checkName(const QString &name, bool event)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,39}$"));
    const QString what = event ? QStringLiteral("event name") : QStringLiteral("parameter name");
    if (!pattern.match(name).hasMatch())
        m_problems << QStringLiteral("%1 \"%2\" breaks the naming rule").arg(what, name);
    for (const QString &prefix : kReservedPrefixes) {
        if (name.startsWith(prefix))
            m_problems << QStringLiteral("%1 \"%2\" uses a reserved prefix").arg(what, name);
    }
    if (event && kReservedEventNames.contains(name))
        m_problems << QStringLiteral("event name \"%1\" is reserved").arg(name);
}

MeasurementProtocolReader::MeasurementProtocolReader(const TestRequest &request)
{
    if (request.method != "POST")
        m_problems << QStringLiteral("not a POST");
    if (request.query.queryItemValue(QStringLiteral("measurement_id")).isEmpty()
        || request.query.queryItemValue(QStringLiteral("api_secret")).isEmpty())
        m_problems << QStringLiteral("measurement_id or api_secret missing from the query");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_problems << QStringLiteral("body is not a JSON object");
        return;
    }
    const QJsonObject body = document.object();
    m_clientId = body.value(QStringLiteral("client_id")).toString();
    if (m_clientId.isEmpty())
        m_problems << QStringLiteral("client_id missing");
    const QJsonValue timestamp = body.value(QStringLiteral("timestamp_micros"));
    if (!timestamp.isUndefined()) {
        m_timestampMicros = timestamp.toInteger();
        const qint64 nowMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
        if (!timestamp.isDouble() || m_timestampMicros > nowMicros + 60'000'000
            || m_timestampMicros < nowMicros - 72LL * 3600 * 1'000'000)
            m_problems << QStringLiteral("timestamp_micros is not within the last 72 hours");
    }
    const QJsonArray events = body.value(QStringLiteral("events")).toArray();
    if (events.isEmpty() || events.size() > 25)
        m_problems << QStringLiteral("events must hold 1 to 25 events");
    for (const QJsonValue &value : events) {
        const QJsonObject object = value.toObject();
        Event event{object.value(QStringLiteral("name")).toString(), object.value(QStringLiteral("params")).toObject()};
        checkName(event.name, true);
        if (event.params.size() > 25)
            m_problems << QStringLiteral("event \"%1\" has more than 25 parameters").arg(event.name);
        for (auto it = event.params.begin(); it != event.params.end(); ++it) {
            if (it.key() != QLatin1String("session_id") && it.key() != QLatin1String("engagement_time_msec"))
                checkName(it.key(), false);
            if (it.value().isString()) {
                const QString text = it.value().toString();
                if (text.size() > 100)
                    m_problems << QStringLiteral("parameter \"%1\" is longer than 100 characters").arg(it.key());
                if (!validUtf16(text))
                    m_problems << QStringLiteral("parameter \"%1\" holds half a surrogate pair").arg(it.key());
            } else if (!it.value().isDouble()) {
                m_problems << QStringLiteral("parameter \"%1\" is neither text nor a number").arg(it.key());
            }
        }
        if (!event.params.value(QStringLiteral("session_id")).isDouble()
            && event.params.value(QStringLiteral("session_id")).toString().isEmpty())
            m_problems << QStringLiteral("event \"%1\" has no session_id").arg(event.name);
        if (event.params.value(QStringLiteral("engagement_time_msec")).toDouble() <= 0)
            m_problems << QStringLiteral("event \"%1\" has no positive engagement_time_msec").arg(event.name);
        m_events.append(event);
    }
}

} // namespace veln::test
