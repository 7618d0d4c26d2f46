#include "i18n/translation_table.h"

#include "utils/errors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace veln {

TranslationTable TranslationTable::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VelnError(QStringLiteral("Unable to load translation file %1: %2").arg(path, file.errorString()));
    return parse(file.readAll(), path);
}

TranslationTable TranslationTable::parse(const QByteArray &bytes, const QString &path)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw VelnError(QStringLiteral("Unable to parse translation file %1 at offset %2: %3")
                            .arg(path)
                            .arg(parseError.offset)
                            .arg(parseError.errorString()));
    }
    if (!document.isObject())
        throw VelnError(QStringLiteral("Translation file %1 is not a JSON object").arg(path));
    return TranslationTable(document.object());
}

std::optional<QString> TranslationTable::lookup(const QString &key) const
{
    const QJsonValue whole = m_entries.value(key);
    if (whole.isString())
        return whole.toString();
    if (!key.contains(QLatin1Char('.')))
        return std::nullopt;

    const QStringList parts = key.split(QLatin1Char('.'));
    QJsonValue current = m_entries;
    for (const QString &part : parts) {
        if (!current.isObject())
            return std::nullopt;
        current = current.toObject().value(part);
    }
    if (current.isString())
        return current.toString();
    return std::nullopt;
}

} // namespace veln
