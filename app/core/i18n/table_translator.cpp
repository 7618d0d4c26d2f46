#include "i18n/table_translator.h"

#include "i18n/translator.h"

namespace veln {

TableTranslator::TableTranslator(const Translator &owner, QObject *parent) : QTranslator(parent), m_owner(owner) { }

QString TableTranslator::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!sourceText || !*sourceText)
        return {};
    const QString key = QString::fromUtf8(sourceText);
    if (isQtContext(context))
        return m_owner.lookup(key).value_or(QString());
    return m_owner.translate(key);
}

bool TableTranslator::isQtContext(const char *context)
{
    if (!context || !*context)
        return false;
    const QByteArrayView name(context);
    if (name.contains("::"))
        return true;
    return name.size() > 1 && name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
}

} // namespace veln
