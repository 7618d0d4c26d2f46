#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace veln {

// One language's texts: a JSON object of keys to texts, where a value may be a nested object
// whose entries are addressed with keys joined by ".".
class TranslationTable
{
public:
    TranslationTable() = default;
    explicit TranslationTable(QJsonObject entries) : m_entries(std::move(entries)) { }

    // Reads and parses the table at path. Throws VelnError with a readable message when the
    // file cannot be read or is not a JSON object.
    static TranslationTable load(const QString &path);
    // Parses a table's bytes; `origin` names them in the error. Throws VelnError as load() does.
    static TranslationTable parse(const QByteArray &bytes, const QString &origin);

    // The whole key as a top-level entry first; otherwise the key split at "." followed
    // through nested objects. Only a text counts as found.
    std::optional<QString> lookup(const QString &key) const;

    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    QJsonObject m_entries;
};

} // namespace veln
