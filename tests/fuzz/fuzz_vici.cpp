// charon's side of the VICI socket: segments cut from a byte stream in any chunks, packets and
// their messages decoded; whatever decodes survives a round trip through the encoder.
#include "plugins/vici/vici_message.h"
#include "plugins/vici/vici_packet.h"

#include <cstdlib>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    try {
        const ViciMessage message = ViciMessage::decode(bytes);
        const ViciMessage again = ViciMessage::decode(message.encode());
        if (!(again == message))
            std::abort();
    } catch (const ViciProtocolError &) {
    }

    // The stream reader, fed in two chunks split where the first byte says.
    ViciPacketReader reader;
    const qsizetype split = bytes.isEmpty() ? 0 : quint8(bytes[0]) % (bytes.size() + 1);
    try {
        reader.feed(bytes.left(split));
        reader.feed(bytes.mid(split));
        while (reader.hasPacket()) {
            const ViciPacket packet = reader.take();
            const ViciPacket again = ViciPacket::decode(packet.encode().mid(4));
            if (again.type != packet.type || again.name != packet.name || !(again.message == packet.message))
                std::abort();
        }
    } catch (const ViciProtocolError &) {
    }
    return 0;
}
