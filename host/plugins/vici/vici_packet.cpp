#include "plugins/vici/vici_packet.h"

#include <QScopeGuard>
#include <QtEndian>

namespace veln {

bool ViciPacket::isNamed(Type type)
{
    return type == CommandRequest || type == EventRegister || type == EventUnregister || type == Event;
}

bool ViciPacket::hasMessage(Type type)
{
    return type == CommandRequest || type == CommandResponse || type == Event;
}

QByteArray ViciPacket::encode() const
{
    QByteArray packet;
    packet.append(char(type));
    if (isNamed(type)) {
        if (name.isEmpty() || name.size() > 255)
            throw ViciProtocolError(QStringLiteral("VICI packet name must be 1 to 255 bytes"));
        packet.append(char(name.size()));
        packet.append(name);
    }
    if (hasMessage(type))
        packet.append(message.encode());
    if (packet.size() > maxSegment)
        throw ViciProtocolError(QStringLiteral("VICI packet of %1 bytes exceeds the 512 KiB limit").arg(packet.size()));
    QByteArray segment(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(packet.size()), segment.data());
    return segment + packet;
}

ViciPacket ViciPacket::decode(const QByteArray &packet)
{
    if (packet.isEmpty())
        throw ViciProtocolError(QStringLiteral("empty VICI packet"));
    const quint8 type = quint8(packet[0]);
    if (type > Event)
        throw ViciProtocolError(QStringLiteral("unknown VICI packet type %1").arg(type));
    ViciPacket out;
    out.type = Type(type);
    qsizetype pos = 1;
    if (isNamed(out.type)) {
        if (packet.size() < 2)
            throw ViciProtocolError(QStringLiteral("VICI packet truncated before its name"));
        const int length = quint8(packet[1]);
        if (length == 0 || packet.size() < 2 + length)
            throw ViciProtocolError(QStringLiteral("VICI packet name truncated"));
        out.name = packet.mid(2, length);
        pos = 2 + length;
    }
    if (hasMessage(out.type))
        out.message = ViciMessage::decode(packet.mid(pos));
    else if (pos != packet.size())
        throw ViciProtocolError(QStringLiteral("VICI packet type %1 carries unexpected bytes").arg(type));
    return out;
}

void ViciPacketReader::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    // Segments are cut from a moving position and the consumed bytes dropped once at the end,
    // so a chunk holding many small segments costs linear time, not a shift per segment.
    qsizetype pos = 0;
    const auto consume = qScopeGuard([&] { m_buffer.remove(0, pos); });
    while (m_buffer.size() - pos >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + pos);
        if (length == 0 || length > quint32(ViciPacket::maxSegment))
            throw ViciProtocolError(QStringLiteral("VICI segment length %1 out of range").arg(length));
        if (m_buffer.size() - pos < 4 + qsizetype(length))
            return;
        m_ready.push_back(ViciPacket::decode(m_buffer.mid(pos + 4, length)));
        pos += 4 + length;
    }
}

ViciPacket ViciPacketReader::take()
{
    ViciPacket packet = std::move(m_ready.front());
    m_ready.pop_front();
    return packet;
}

} // namespace veln
