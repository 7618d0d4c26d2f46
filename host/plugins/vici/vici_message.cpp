#include "plugins/vici/vici_message.h"

#include <QtEndian>

namespace veln {

namespace {

enum Element : quint8 {
    SectionStart = 1,
    SectionEnd = 2,
    KeyValue = 3,
    ListStart = 4,
    ListItem = 5,
    ListEnd = 6,
};

void appendName(QByteArray &out, const QByteArray &name)
{
    if (name.isEmpty() || name.size() > 255)
        throw ViciProtocolError(QStringLiteral("VICI name must be 1 to 255 bytes: ") + QString::fromUtf8(name.left(40)));
    out.append(char(name.size()));
    out.append(name);
}

void appendValue(QByteArray &out, const QByteArray &value)
{
    if (value.size() > 0xFFFF)
        throw ViciProtocolError(QStringLiteral("VICI value longer than 65535 bytes"));
    char length[2];
    qToBigEndian<quint16>(quint16(value.size()), length);
    out.append(length, 2);
    out.append(value);
}

// Reads elements of one message; keeps the position so errors can say where.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) { }

    bool atEnd() const { return m_pos >= m_bytes.size(); }

    quint8 byte()
    {
        need(1);
        return quint8(m_bytes[m_pos++]);
    }

    QByteArray name()
    {
        const int length = byte();
        if (length == 0)
            fail(QStringLiteral("empty name"));
        return take(length);
    }

    QByteArray value()
    {
        need(2);
        const quint16 length = qFromBigEndian<quint16>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return take(length);
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw ViciProtocolError(QStringLiteral("malformed VICI message at byte %1: %2").arg(m_pos).arg(what));
    }

private:
    void need(qsizetype count) const
    {
        if (m_bytes.size() - m_pos < count)
            fail(QStringLiteral("truncated"));
    }

    QByteArray take(qsizetype count)
    {
        need(count);
        QByteArray out = m_bytes.mid(m_pos, count);
        m_pos += count;
        return out;
    }

    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

ViciMessage::Entry *ViciMessage::find(const QByteArray &name)
{
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_entries[*it];
}

const ViciMessage::Entry *ViciMessage::find(const QByteArray &name) const
{
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_entries[*it];
}

ViciMessage::Entry &ViciMessage::entry(const QByteArray &name, Kind kind)
{
    Entry *existing = find(name);
    if (!existing) {
        m_index.insert(name, m_entries.size());
        m_entries.append(Entry{name, kind, {}, {}, {}});
        existing = &m_entries.last();
    }
    existing->kind = kind;
    return *existing;
}

void ViciMessage::set(const QByteArray &name, const QByteArray &value)
{
    Entry &e = entry(name, Kind::Value);
    e.value = value;
    e.items.clear();
    e.section.reset();
}

QByteArrayList &ViciMessage::emptyList(const QByteArray &name)
{
    Entry &e = entry(name, Kind::List);
    e.items.clear();
    e.value.clear();
    e.section.reset();
    return e.items;
}

void ViciMessage::setList(const QByteArray &name, const QByteArrayList &items)
{
    emptyList(name) = items;
}

ViciMessage &ViciMessage::section(const QByteArray &name)
{
    Entry &e = entry(name, Kind::Section);
    if (!e.section)
        e.section = std::make_shared<ViciMessage>();
    e.value.clear();
    e.items.clear();
    return *e.section;
}

bool ViciMessage::contains(const QByteArray &name) const
{
    return find(name) != nullptr;
}

ViciMessage::Kind ViciMessage::kind(const QByteArray &name) const
{
    const Entry *e = find(name);
    if (!e)
        throw ViciProtocolError(QStringLiteral("no VICI element named ") + QString::fromUtf8(name));
    return e->kind;
}

QByteArray ViciMessage::value(const QByteArray &name) const
{
    const Entry *e = find(name);
    return e && e->kind == Kind::Value ? e->value : QByteArray();
}

QByteArrayList ViciMessage::list(const QByteArray &name) const
{
    const Entry *e = find(name);
    return e && e->kind == Kind::List ? e->items : QByteArrayList();
}

const ViciMessage *ViciMessage::findSection(const QByteArray &name) const
{
    const Entry *e = find(name);
    return e && e->kind == Kind::Section ? e->section.get() : nullptr;
}

QByteArrayList ViciMessage::names() const
{
    QByteArrayList out;
    for (const Entry &e : m_entries)
        out.append(e.name);
    return out;
}

void ViciMessage::encodeInto(QByteArray &out) const
{
    for (const Entry &e : m_entries) {
        switch (e.kind) {
        case Kind::Value:
            out.append(char(KeyValue));
            appendName(out, e.name);
            appendValue(out, e.value);
            break;
        case Kind::List:
            out.append(char(ListStart));
            appendName(out, e.name);
            for (const QByteArray &item : e.items) {
                out.append(char(ListItem));
                appendValue(out, item);
            }
            out.append(char(ListEnd));
            break;
        case Kind::Section:
            out.append(char(SectionStart));
            appendName(out, e.name);
            e.section->encodeInto(out);
            out.append(char(SectionEnd));
            break;
        }
    }
}

QByteArray ViciMessage::encode() const
{
    QByteArray out;
    encodeInto(out);
    return out;
}

ViciMessage ViciMessage::decode(const QByteArray &bytes)
{
    ViciMessage root;
    QList<ViciMessage *> open{&root};
    QByteArrayList *currentList = nullptr;
    Reader reader(bytes);
    while (!reader.atEnd()) {
        const quint8 type = reader.byte();
        if (currentList && type != ListItem && type != ListEnd)
            reader.fail(QStringLiteral("element type %1 inside a list").arg(type));
        switch (type) {
        case SectionStart: {
            const QByteArray name = reader.name();
            if (open.size() > maxDepth)
                reader.fail(QStringLiteral("sections nested deeper than %1").arg(maxDepth));
            open.append(&open.last()->section(name));
            break;
        }
        case SectionEnd:
            if (open.size() == 1)
                reader.fail(QStringLiteral("section end without a section"));
            open.removeLast();
            break;
        case KeyValue: {
            const QByteArray name = reader.name();
            open.last()->set(name, reader.value());
            break;
        }
        case ListStart: {
            // A name that comes again takes the later element whole, as set() and section() do.
            currentList = &open.last()->emptyList(reader.name());
            break;
        }
        case ListItem:
            if (!currentList)
                reader.fail(QStringLiteral("list item outside a list"));
            currentList->append(reader.value());
            break;
        case ListEnd:
            if (!currentList)
                reader.fail(QStringLiteral("list end without a list"));
            currentList = nullptr;
            break;
        default:
            reader.fail(QStringLiteral("unknown element type %1").arg(type));
        }
    }
    if (currentList)
        reader.fail(QStringLiteral("unterminated list"));
    if (open.size() != 1)
        reader.fail(QStringLiteral("unterminated section"));
    return root;
}

bool ViciMessage::operator==(const ViciMessage &other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &a = m_entries[i];
        const Entry &b = other.m_entries[i];
        if (a.name != b.name || a.kind != b.kind || a.value != b.value || a.items != b.items)
            return false;
        if (a.kind == Kind::Section && !(*a.section == *b.section))
            return false;
    }
    return true;
}

} // namespace veln
