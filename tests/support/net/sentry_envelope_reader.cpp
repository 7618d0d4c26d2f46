#include "support/net/sentry_envelope_reader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace veln::test {

namespace {

bool isEventId(const QString &id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return hex.match(id).hasMatch() || uuid.match(id).hasMatch();
}

bool isRfc3339(const QString &text)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    return shape.match(text).hasMatch() && QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

std::optional<QJsonObject> objectOf(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

SentryEnvelopeReader::SentryEnvelopeReader(const QByteArray &body)
{
    qsizetype at = body.indexOf('\n');
    const QByteArray headerLine = body.left(at < 0 ? body.size() : at);
    if (headerLine.endsWith('\r'))
        m_problems << QStringLiteral("header line ends in CR");
    if (const auto header = objectOf(headerLine))
        m_header = *header;
    else
        m_problems << QStringLiteral("envelope header is not a JSON object");
    checkHeader();

    at = at < 0 ? body.size() : at + 1;
    while (at < body.size()) {
        qsizetype end = body.indexOf('\n', at);
        if (end < 0)
            end = body.size();
        const QByteArray itemHeaderLine = body.mid(at, end - at);
        if (itemHeaderLine.isEmpty()) { // a trailing newline
            at = end + 1;
            continue;
        }
        Item item;
        if (const auto header = objectOf(itemHeaderLine)) {
            item.header = *header;
        } else {
            m_problems << QStringLiteral("item header is not a JSON object");
            break;
        }
        if (!item.header.value(QStringLiteral("type")).isString())
            m_problems << QStringLiteral("item header without a type");
        at = end + 1;
        const QJsonValue length = item.header.value(QStringLiteral("length"));
        if (length.isDouble()) {
            const qsizetype size = length.toInteger(-1);
            if (size < 0 || at + size > body.size()) {
                m_problems << QStringLiteral("item length runs past the envelope");
                break;
            }
            item.payload = body.mid(at, size);
            at += size;
            if (at < body.size()) {
                if (body.at(at) != '\n')
                    m_problems << QStringLiteral("payload not followed by a newline");
                ++at;
            }
        } else {
            if (!length.isUndefined())
                m_problems << QStringLiteral("item length is not a number");
            qsizetype payloadEnd = body.indexOf('\n', at);
            if (payloadEnd < 0)
                payloadEnd = body.size();
            item.payload = body.mid(at, payloadEnd - at);
            at = payloadEnd + 1;
        }
        m_items.append(item);
    }
    if (m_items.isEmpty())
        m_problems << QStringLiteral("envelope without items");

    const QJsonObject payload = event();
    if (!payload.isEmpty())
        checkEvent(payload);
    else
        m_problems << QStringLiteral("no event item");
}

void SentryEnvelopeReader::checkHeader()
{
    const QJsonValue eventId = m_header.value(QStringLiteral("event_id"));
    if (!eventId.isUndefined() && !isEventId(eventId.toString()))
        m_problems << QStringLiteral("envelope event_id is not a UUID");
    const QUrl dsn(m_header.value(QStringLiteral("dsn")).toString(), QUrl::StrictMode);
    static const QRegularExpression project(QStringLiteral("^(.*)/\\d+$"));
    if (!dsn.isValid() || dsn.userName().isEmpty() || dsn.host().isEmpty() || !project.match(dsn.path()).hasMatch())
        m_problems << QStringLiteral("envelope header has no usable dsn (https://<key>@<host>/<project>)");
    const QJsonObject sdk = m_header.value(QStringLiteral("sdk")).toObject();
    if (sdk.value(QStringLiteral("name")).toString().isEmpty()
        || sdk.value(QStringLiteral("version")).toString().isEmpty())
        m_problems << QStringLiteral("envelope header has no sdk name and version");
    const QJsonValue sentAt = m_header.value(QStringLiteral("sent_at"));
    if (!sentAt.isUndefined() && !isRfc3339(sentAt.toString()))
        m_problems << QStringLiteral("sent_at is not an RFC 3339 time");
}

QJsonObject SentryEnvelopeReader::event() const
{
    for (const Item &item : m_items) {
        if (item.header.value(QStringLiteral("type")).toString() == QLatin1String("event"))
            return objectOf(item.payload).value_or(QJsonObject());
    }
    return QJsonObject();
}

QList<QJsonObject> SentryEnvelopeReader::frames() const
{
    QList<QJsonObject> frames;
    const QJsonArray values =
        event().value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray();
    for (const QJsonValue &frame :
         values.first().toObject().value(QStringLiteral("stacktrace")).toObject().value(QStringLiteral("frames")).toArray())
        frames << frame.toObject();
    return frames;
}

void SentryEnvelopeReader::checkEvent(const QJsonObject &event)
{
    const QString eventId = event.value(QStringLiteral("event_id")).toString();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    if (!hex.match(eventId).hasMatch())
        m_problems << QStringLiteral("event_id is not 32 lower-case hex digits");
    const QString headerId = m_header.value(QStringLiteral("event_id")).toString().remove(QLatin1Char('-'));
    if (!headerId.isEmpty() && headerId != eventId)
        m_problems << QStringLiteral("envelope and event name different event ids");
    const QJsonValue timestamp = event.value(QStringLiteral("timestamp"));
    if (!(timestamp.isDouble() || isRfc3339(timestamp.toString())))
        m_problems << QStringLiteral("timestamp is neither RFC 3339 nor a number");
    static const QStringList platforms{
        QStringLiteral("as3"),    QStringLiteral("c"),      QStringLiteral("cfml"),       QStringLiteral("cocoa"),
        QStringLiteral("csharp"), QStringLiteral("elixir"), QStringLiteral("haskell"),    QStringLiteral("go"),
        QStringLiteral("groovy"), QStringLiteral("java"),   QStringLiteral("javascript"), QStringLiteral("native"),
        QStringLiteral("node"),   QStringLiteral("objc"),   QStringLiteral("other"),      QStringLiteral("perl"),
        QStringLiteral("php"),    QStringLiteral("python"), QStringLiteral("ruby")};
    if (!platforms.contains(event.value(QStringLiteral("platform")).toString()))
        m_problems << QStringLiteral("platform is not one of the documented values");
    static const QStringList levels{QStringLiteral("fatal"), QStringLiteral("error"), QStringLiteral("warning"),
                                    QStringLiteral("info"), QStringLiteral("debug")};
    if (!levels.contains(event.value(QStringLiteral("level")).toString()))
        m_problems << QStringLiteral("level is not one of the documented values");
    for (const char *key : {"release", "environment"}) {
        if (event.value(QLatin1String(key)).toString().isEmpty())
            m_problems << QStringLiteral("%1 is missing").arg(QLatin1String(key));
    }

    const QJsonArray values =
        event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray();
    if (values.isEmpty())
        m_problems << QStringLiteral("exception.values is empty");
    for (const QJsonValue &value : values) {
        const QJsonObject exception = value.toObject();
        if (exception.value(QStringLiteral("type")).toString().isEmpty()
            && exception.value(QStringLiteral("value")).toString().isEmpty())
            m_problems << QStringLiteral("exception without type and value");
        const QJsonObject mechanism = exception.value(QStringLiteral("mechanism")).toObject();
        if (!mechanism.value(QStringLiteral("type")).isString())
            m_problems << QStringLiteral("mechanism without its required type");
        if (!mechanism.value(QStringLiteral("handled")).isBool())
            m_problems << QStringLiteral("mechanism.handled is not a boolean");
        const QJsonArray frames =
            exception.value(QStringLiteral("stacktrace")).toObject().value(QStringLiteral("frames")).toArray();
        if (frames.isEmpty())
            m_problems << QStringLiteral("exception without stacktrace.frames");
        static const QRegularExpression address(QStringLiteral("^0x[0-9a-f]+$"));
        for (const QJsonValue &f : frames) {
            const QJsonObject frame = f.toObject();
            if (!frame.contains(QStringLiteral("filename")) && !frame.contains(QStringLiteral("function"))
                && !frame.contains(QStringLiteral("instruction_addr")))
                m_problems << QStringLiteral("frame without filename, function or instruction_addr");
            for (const char *key : {"instruction_addr", "image_addr", "symbol_addr"}) {
                const QJsonValue v = frame.value(QLatin1String(key));
                if (!v.isUndefined() && !address.match(v.toString()).hasMatch())
                    m_problems << QStringLiteral("%1 is not a hex string").arg(QLatin1String(key));
            }
        }
    }
}

} // namespace veln::test
