#pragma once

#include "plugins/vici/vici_message.h"

#include <QByteArray>

#include <deque>

namespace veln {

// One VICI packet: a type, a name for commands and events, and a message where the type has one.
struct ViciPacket
{
    enum Type : quint8 {
        CommandRequest = 0,
        CommandResponse = 1,
        CommandUnknown = 2,
        EventRegister = 3,
        EventUnregister = 4,
        EventConfirm = 5,
        EventUnknown = 6,
        Event = 7,
    };

    // charon refuses segments above 512 KiB; so do we, in both directions.
    static constexpr qsizetype maxSegment = 512 * 1024;

    Type type = CommandRequest;
    QByteArray name;
    ViciMessage message;

    static bool isNamed(Type type);
    static bool hasMessage(Type type);

    // The whole segment: 32-bit big-endian length, then the packet. Throws ViciProtocolError.
    QByteArray encode() const;
    // Decodes one packet (without the length prefix). Throws ViciProtocolError.
    static ViciPacket decode(const QByteArray &packet);
};

// Cuts a byte stream into packets. Bytes arrive in any chunks; complete segments come out in order.
class ViciPacketReader
{
public:
    // Throws ViciProtocolError for a segment length above the limit or a malformed packet; the
    // stream cannot be trusted after that.
    void feed(const QByteArray &bytes);
    bool hasPacket() const { return !m_ready.empty(); }
    ViciPacket take();

private:
    QByteArray m_buffer;
    std::deque<ViciPacket> m_ready;
};

} // namespace veln
