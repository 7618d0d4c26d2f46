#include "i18n/translator.h"

#include "platform/key_value_store.h"
#include "i18n/table_translator.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>
#include <QRegularExpression>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcTranslator, "Translator")

// The QML engine's link to the translator installed on it.
constexpr char kTranslatorProperty[] = "_veln_translator";

} // namespace

Translator::Translator(QString tableFolder, QObject *parent)
    : QObject(parent)
    , m_tableFolder(std::move(tableFolder)) { }

Translator::~Translator()
{
    if (m_engine && of(m_engine) == this)
        m_engine->setProperty(kTranslatorProperty, QVariant());
}

Translator *Translator::create(QQmlEngine *engine, QJSEngine *)
{
    Translator *translator = of(engine);
    if (!translator) {
        // Its bindings read it until the engine goes, so the engine owns it.
        translator = new Translator(kTableFolder, engine);
        engine->setProperty(kTranslatorProperty, QVariant::fromValue<QObject *>(translator));
    }
    QJSEngine::setObjectOwnership(translator, QJSEngine::CppOwnership);
    return translator;
}

Translator *Translator::of(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<Translator *>(engine->property(kTranslatorProperty).value<QObject *>());
}

QLocale Translator::requestedLocale(const std::optional<QString> &stored, const QLocale &systemLocale)
{
    if (stored && !stored->isEmpty())
        return QLocale(*stored);
    return systemLocale;
}

QCoro::Task<void> Translator::init(KeyValueStore &store, QLocale systemLocale)
{
    co_await store.open();
    m_store = &store;
    const QLocale requested = requestedLocale(store.stringValue(kLocaleKey), systemLocale);
    const Language language = matchLanguage(requested);
    if (loadTable(language)) {
        m_language = language;
        applyLocale();
        Q_EMIT languageChanged();
    }
}

void Translator::attachTo(QQmlEngine *engine)
{
    if (engine)
        engine->setProperty(kTranslatorProperty, QVariant::fromValue<QObject *>(this));
}

void Translator::install(QQmlEngine *engine)
{
    m_engine = engine;
    attachTo(m_engine);
    if (!m_bridge) {
        m_bridge = std::make_unique<TableTranslator>(*this);
        QCoreApplication::installTranslator(m_bridge.get());
    }
    if (m_engine)
        m_engine->retranslate();
}

QCoro::Task<void> Translator::changeLanguage(QLocale locale)
{
    const Language language = languageOf(locale);
    if (language == m_language && m_loadError.isEmpty()) {
        Q_EMIT languageChangeFinished();
        co_return;
    }
    if (loadTable(language)) {
        m_language = language;
        applyLocale();
        Q_EMIT languageChanged();
        if (m_engine)
            m_engine->retranslate();
        if (m_store)
            m_store->setValue(kLocaleKey, languageInfo(language).localeName());
    }
    Q_EMIT languageChangeFinished();
}

void Translator::changeLanguageTo(const QString &localeName)
{
    // Fire and forget: the change completes within this call (the tables are local resources),
    // and its end is announced by languageChangeFinished.
    changeLanguage(QLocale(localeName));
}

bool Translator::loadTable(Language language)
{
    try {
        m_table = TranslationTable::load(tablePath(language));
    } catch (const VelnError &error) {
        qCWarning(lcTranslator).noquote() << error.message();
        setLoadError(error.message());
        return false;
    }
    setLoadError(QString());
    return true;
}

void Translator::setLoadError(const QString &message)
{
    if (m_loadError == message)
        return;
    m_loadError = message;
    Q_EMIT loadErrorChanged();
}

void Translator::applyLocale()
{
    QLocale::setDefault(currentLocale());
}

QString Translator::tablePath(Language language) const
{
    return m_tableFolder + QLatin1Char('/') + languageInfo(language).code + QStringLiteral(".json");
}

std::optional<QString> Translator::lookup(const QString &key) const
{
    return m_table.lookup(key);
}

QString Translator::translate(const QString &key) const
{
    if (std::optional<QString> text = m_table.lookup(key))
        return *text;
    qCWarning(lcTranslator).noquote() << QStringLiteral("[WARNING] Localization key [%1] not found").arg(key);
    return key;
}

QString Translator::translate(const QString &key, const QVariantMap &namedArguments) const
{
    return replaceNamed(translate(key), namedArguments);
}

QString Translator::translate(const QString &key, const QStringList &positionalArguments) const
{
    return replacePositional(translate(key), positionalArguments);
}

QString Translator::format(const QString &text, const QVariant &arguments) const
{
    // QML hands a JS array or object over as a QJSValue inside the variant.
    const QVariant value =
        arguments.metaType() == QMetaType::fromType<QJSValue>() ? arguments.value<QJSValue>().toVariant() : arguments;
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return replacePositional(text, value.toStringList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return replaceNamed(text, value.toMap());
    default:
        return text;
    }
}

QString Translator::replaceNamed(const QString &text, const QVariantMap &arguments)
{
    // One pass over the original text, so a value that itself contains "{name}" stays as written.
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"));
    QString result;
    qsizetype from = 0;
    auto match = placeholder.globalMatch(text);
    while (match.hasNext()) {
        const QRegularExpressionMatch found = match.next();
        const auto value = arguments.constFind(found.captured(1));
        if (value == arguments.constEnd())
            continue;
        result += QStringView(text).mid(from, found.capturedStart() - from);
        result += value->toString();
        from = found.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString Translator::replacePositional(const QString &text, const QStringList &arguments)
{
    // Left to right over the original text; surplus placeholders stay, surplus arguments are unused.
    static const QString placeholder = QStringLiteral("{}");
    QString result;
    qsizetype from = 0;
    for (const QString &argument : arguments) {
        const qsizetype at = text.indexOf(placeholder, from);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += argument;
        from = at + placeholder.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QVariantList Translator::languages() const
{
    QVariantList list;
    for (const LanguageInfo &info : allLanguages()) {
        list.append(QVariantMap{
            {QStringLiteral("code"), info.code},
            {QStringLiteral("displayName"), info.displayName},
            {QStringLiteral("localeName"), info.localeName()},
            {QStringLiteral("flag"), QStringLiteral("qrc:/assets/icons/languages/%1.svg").arg(info.code)},
        });
    }
    return list;
}

} // namespace veln
