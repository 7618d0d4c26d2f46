#include "engine/method_channel.h"

#include "engine/binary_messenger.h"

#include <QCborArray>
#include <QCborMap>
#include "engine/pending_reply.h"

#include <QCoroSignal>

namespace veln {

MethodReply MethodReply::success(QCborValue value)
{
    MethodReply reply;
    reply.kind = Kind::Success;
    reply.value = std::move(value);
    return reply;
}

MethodReply MethodReply::error(QString code, QString message, QCborValue details)
{
    MethodReply reply;
    reply.kind = Kind::Error;
    reply.code = std::move(code);
    reply.message = std::move(message);
    reply.details = std::move(details);
    return reply;
}

MethodReply MethodReply::notImplemented()
{
    return MethodReply();
}

namespace MethodCodec {

QByteArray encodeCall(const MethodCall &call)
{
    QCborMap map;
    map.insert(QStringLiteral("method"), call.method);
    map.insert(QStringLiteral("args"), call.arguments);
    return QCborValue(map).toCbor();
}

namespace {

// The whole of `bytes` as one CBOR value, or nothing. After a parse error Qt hands back what it
// read so far, which can be a map with a key and no value; such a value must not be used.
std::optional<QCborValue> parseWhole(const QByteArray &bytes)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || error.offset != bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<MethodCall> decodeCall(const QByteArray &bytes)
{
    const std::optional<QCborValue> value = parseWhole(bytes);
    if (!value || !value->isMap())
        return std::nullopt;
    const QCborMap map = value->toMap();
    const QCborValue method = map.value(QStringLiteral("method"));
    if (!method.isString())
        return std::nullopt;
    return MethodCall{method.toString(), map.value(QStringLiteral("args"))};
}

QByteArray encodeReply(const MethodReply &reply)
{
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        return QCborValue(QCborArray{0, reply.value}).toCbor();
    case MethodReply::Kind::Error:
        return QCborValue(QCborArray{1, reply.code, reply.message, reply.details}).toCbor();
    case MethodReply::Kind::NotImplemented:
        break;
    }
    return QByteArray();
}

MethodReply decodeReply(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodReply::notImplemented();
    const std::optional<QCborValue> value = parseWhole(bytes);
    const QCborArray array = value && value->isArray() ? value->toArray() : QCborArray();
    // Only an integer tag counts: QCborValue::toInteger() converts a double, and one outside
    // qint64's range is undefined behaviour.
    const qint64 tag = array.at(0).isInteger() ? array.at(0).toInteger() : -1;
    if (array.size() == 2 && tag == 0)
        return MethodReply::success(array.at(1));
    if (array.size() == 4 && tag == 1 && array.at(1).isString() && array.at(2).isString())
        return MethodReply::error(array.at(1).toString(), array.at(2).toString(), array.at(3));
    return MethodReply::error(QStringLiteral("CODEC_ERROR"), QStringLiteral("Malformed reply envelope"));
}

} // namespace MethodCodec

PlatformException::PlatformException(QString code_, QString message_, QCborValue details_)
    : VelnError(QStringLiteral("PlatformException(%1, %2, %3, null)")
                    .arg(code_, message_,
                         details_.isUndefined() || details_.isNull() ? QStringLiteral("null")
                                                                     : details_.toDiagnosticNotation()))
    , code(std::move(code_))
    , errorMessage(std::move(message_))
    , details(std::move(details_))
{
}

MissingPluginException::MissingPluginException(const QString &method, const QString &channel)
    : VelnError(QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
                    .arg(method, channel))
{
}

MethodResult::MethodResult(std::function<void(const QByteArray &)> reply)
    : m_reply(std::make_shared<std::function<void(const QByteArray &)>>(std::move(reply)))
{
}

void MethodResult::success(const QCborValue &value) const
{
    (*m_reply)(MethodCodec::encodeReply(MethodReply::success(value)));
}

void MethodResult::error(const QString &code, const QString &message, const QCborValue &details) const
{
    (*m_reply)(MethodCodec::encodeReply(MethodReply::error(code, message, details)));
}

void MethodResult::notImplemented() const
{
    (*m_reply)(QByteArray());
}

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{
}

QCoro::Task<MethodReply> MethodChannel::call(QString method, QCborValue arguments)
{
    if (!m_messenger)
        co_return MethodReply::notImplemented();
    // The messenger always answers on a later turn of the loop, so the signal cannot fire
    // before the coroutine is waiting for it.
    PendingReply pending;
    QPointer<PendingReply> guard(&pending);
    m_messenger->send(m_name, MethodCodec::encodeCall(MethodCall{method, arguments}),
                      [guard](const QByteArray &reply) {
                          if (guard)
                              guard->deliver(reply);
                      });
    const QByteArray reply = co_await qCoro(&pending, &PendingReply::replied);
    co_return MethodCodec::decodeReply(reply);
}

QCoro::Task<QCborValue> MethodChannel::invokeMethod(QString method, QCborValue arguments)
{
    auto called = call(method, arguments);
    const MethodReply reply = co_await std::move(called);
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        co_return reply.value;
    case MethodReply::Kind::Error:
        throw PlatformException(reply.code, reply.message, reply.details);
    case MethodReply::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(method, m_name);
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(m_name, [handler](const QByteArray &message, BinaryMessenger::Reply reply) {
        const std::optional<MethodCall> call = MethodCodec::decodeCall(message);
        if (!call) {
            MethodResult(std::move(reply)).error(QStringLiteral("CODEC_ERROR"), QStringLiteral("Malformed method call"));
            return;
        }
        handler(*call, MethodResult(std::move(reply)));
    });
}

} // namespace veln
