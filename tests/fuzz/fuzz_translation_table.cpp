// A language's translation table and lookups in it, by whole and dotted keys.
#include "i18n/translation_table.h"
#include "utils/errors.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const TranslationTable table = TranslationTable::parse(bytes, QStringLiteral("fuzz.json"));
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            (void)table.lookup(it.key());
            (void)table.lookup(it.key() + QStringLiteral(".title"));
            if (it.value().isObject()) {
                const QJsonObject inner = it.value().toObject();
                for (auto in = inner.begin(); in != inner.end(); ++in)
                    (void)table.lookup(it.key() + QLatin1Char('.') + in.key());
            }
        }
        (void)table.lookup(QString::fromUtf8(bytes));
    } catch (const VelnError &) {
    }
    return 0;
}
