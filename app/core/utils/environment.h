#pragma once

#include <QHash>
#include <QString>

namespace veln {

// The key-value pairs of the environment asset, held process-wide. No key is read by the
// application; the asset exists so that a build without its deployment files fails early.
class Environment
{
public:
    static Environment &instance();

    // Empties the table, then loads the asset at "<root><asset>". Throws VelnError naming the asset
    // when it is missing (FileNotFoundError) or empty (EmptyEnvFileError).
    void load(const QString &asset, const QString &root = QStringLiteral(":/"));

    const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};

} // namespace veln
