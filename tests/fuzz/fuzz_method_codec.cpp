// The method-call codec between the host and the app: calls and replies as CBOR.
#include "engine/method_channel.h"

#include <cstdlib>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<MethodCall> call = MethodCodec::decodeCall(bytes)) {
        const std::optional<MethodCall> again = MethodCodec::decodeCall(MethodCodec::encodeCall(*call));
        if (!again || again->method != call->method)
            std::abort();
        (void)call->arguments.toDiagnosticNotation();
    }
    const MethodReply reply = MethodCodec::decodeReply(bytes);
    if (reply.kind == MethodReply::Kind::Success) {
        const MethodReply again = MethodCodec::decodeReply(MethodCodec::encodeReply(reply));
        if (again.kind != MethodReply::Kind::Success)
            std::abort();
    }
    return 0;
}
