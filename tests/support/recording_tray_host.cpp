#include "support/recording_tray_host.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QCborMap>

namespace veln::test {

RecordingTrayHost::RecordingTrayHost(BinaryMessenger *messenger)
{
    messenger->setMessageHandler(QStringLiteral("com.quorvix.desktop/tray"),
                                 [this](const QByteArray &message, BinaryMessenger::Reply reply) {
        const MethodCall call = MethodCodec::decodeCall(message).value_or(MethodCall{});
        calls.append({call.method, call.arguments});
        if (failNext.removeOne(call.method)) {
            reply(MethodCodec::encodeReply(MethodReply::error(QStringLiteral("FAILED"), QStringLiteral("tray failed"))));
            return;
        }
        reply(MethodCodec::encodeReply(MethodReply::success()));
    });
}

QStringList RecordingTrayHost::methods() const
{
    QStringList out;
    for (const Call &call : calls)
        out << call.method;
    return out;
}

QStringList RecordingTrayHost::values(const QString &method, const QString &key) const
{
    QStringList out;
    for (const Call &call : calls) {
        if (call.method == method)
            out << call.arguments.toMap().value(key).toString();
    }
    return out;
}

} // namespace veln::test
