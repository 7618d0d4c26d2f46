#include "utils/environment.h"

#include "utils/errors.h"

#include <QFile>

namespace veln {

Environment &Environment::instance()
{
    static Environment environment;
    return environment;
}

void Environment::load(const QString &asset, const QString &root)
{
    m_values.clear();
    QFile file(root + asset);
    if (!file.open(QIODevice::ReadOnly))
        throw VelnError(QStringLiteral("FileNotFoundError: %1").arg(asset));
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty())
        throw VelnError(QStringLiteral("EmptyEnvFileError: %1 is empty").arg(asset));
    for (const QByteArray &rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        m_values.insert(QString::fromUtf8(line.left(equals).trimmed()), QString::fromUtf8(value));
    }
}

} // namespace veln
