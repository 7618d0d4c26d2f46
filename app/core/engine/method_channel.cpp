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
    reply.kind = Kind::success;
    reply.value = std::move(value);
    return reply;
}

MethodReply MethodReply::error(QString code, QString message, QCborValue details)
{
    MethodReply reply;
    reply.kind = Kind::error;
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

MethodCall decodeCall(const QByteArray &bytes)
{
    const QCborMap map = QCborValue::fromCbor(bytes).toMap();
    return MethodCall{map.value(QStringLiteral("method")).toString(), map.value(QStringLiteral("args"))};
}

QByteArray encodeReply(const MethodReply &reply)
{
    switch (reply.kind) {
    case MethodReply::Kind::success:
        return QCborValue(QCborArray{0, reply.value}).toCbor();
    case MethodReply::Kind::error:
        return QCborValue(QCborArray{1, reply.code, reply.message, reply.details}).toCbor();
    case MethodReply::Kind::notImplemented:
        break;
    }
    return QByteArray();
}

MethodReply decodeReply(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodReply::notImplemented();
    const QCborArray array = QCborValue::fromCbor(bytes).toArray();
    if (array.at(0).toInteger(-1) == 0)
        return MethodReply::success(array.at(1));
    if (array.at(0).toInteger(-1) == 1)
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
    case MethodReply::Kind::success:
        co_return reply.value;
    case MethodReply::Kind::error:
        throw PlatformException(reply.code, reply.message, reply.details);
    case MethodReply::Kind::notImplemented:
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
        handler(MethodCodec::decodeCall(message), MethodResult(std::move(reply)));
    });
}

} // namespace veln
