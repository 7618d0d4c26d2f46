#pragma once

#include "utils/errors.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>

#include <memory>

namespace veln {

// A VICI message or segment that breaks the wire rules.
class ViciProtocolError : public VelnError
{
public:
    using VelnError::VelnError;
};

// One VICI message: an ordered tree of sections, lists and key-values. Every value is bytes
// (charon sends numbers and flags as text too); names are at most 255 bytes, values at most
// 65535 bytes, as the wire's length fields allow.
class ViciMessage
{
public:
    enum class Kind { Value, List, Section };

    // Sections nest at most this deep in a decoded message. charon's own messages go four or
    // five levels down; a peer that goes deeper is broken or hostile, and unbounded nesting
    // would exhaust the stack in the recursive destructor, comparison and encoder.
    static constexpr int maxDepth = 64;

    void set(const QByteArray &name, const QByteArray &value);
    void setList(const QByteArray &name, const QByteArrayList &items);
    // The section `name`, added at the end when absent.
    ViciMessage &section(const QByteArray &name);

    bool contains(const QByteArray &name) const;
    Kind kind(const QByteArray &name) const;                      // throws ViciProtocolError when absent
    QByteArray value(const QByteArray &name) const;               // empty when absent or not a value
    QByteArrayList list(const QByteArray &name) const;            // empty when absent or not a list
    const ViciMessage *findSection(const QByteArray &name) const; // null when absent or not a section
    // Names in wire order.
    QByteArrayList names() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

    QByteArray encode() const;
    // Throws ViciProtocolError for truncated input, an unknown element type, an unbalanced
    // section or list, sections nested deeper than maxDepth, or an element where it may not
    // appear. Takes time linear in the input.
    static ViciMessage decode(const QByteArray &bytes);

    bool operator==(const ViciMessage &other) const;

private:
    struct Entry
    {
        QByteArray name;
        Kind kind = Kind::Value;
        QByteArray value;
        QByteArrayList items;
        std::shared_ptr<ViciMessage> section;
    };

    Entry *find(const QByteArray &name);
    const Entry *find(const QByteArray &name) const;
    Entry &entry(const QByteArray &name, Kind kind);
    // The list `name`, emptied, with nothing left of an earlier element of that name.
    QByteArrayList &emptyList(const QByteArray &name);
    void encodeInto(QByteArray &out) const;

    QList<Entry> m_entries;
    // Position of each name in m_entries, so that lookups stay constant-time however many
    // elements a message carries.
    QHash<QByteArray, qsizetype> m_index;
};

} // namespace veln
