#pragma once

#include "i18n/language.h"
#include "i18n/translation_table.h"

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class KeyValueStore;
class TableTranslator;

// The translation lookup: the current language, its table, and the remembered choice.
//
// QML looks texts up with qsTr and the key as its literal argument (answered by a QTranslator
// installed on the application) and fills placeholders with Translator.format(text, args);
// C++ calls translate on the translator it was handed, with the key as a string literal. A
// language change re-evaluates every qsTr binding through QQmlEngine::retranslate().
//
// The host's main owns the run's translator (the window's, the command line's) and hands it to
// start-up, which installs it on the QML engine and gives it to the services and providers that
// build texts; QML's singleton is the one installed on its engine.
class Translator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    static inline const QString kLocaleKey = QStringLiteral("locale");
    static inline const QString kTableFolder = QStringLiteral(":/assets/languages");

    // Deliberately not default-constructible: Qt 6.4 would then build its own QML singleton
    // instead of asking create() for the application's one.
    explicit Translator(QString tableFolder, QObject *parent = nullptr);
    ~Translator() override;

    // QML's instance: the translator installed on `engine`. An engine that had none installed
    // (a test's, a tool's) gets one of its own, in English, owned by the engine.
    static Translator *create(QQmlEngine *engine, QJSEngine *);
    // The translator installed on `engine`, or null.
    static Translator *of(QQmlEngine *engine);

    // The locale a start asks for: the remembered one when there is one, else the system's.
    static QLocale requestedLocale(const std::optional<QString> &stored, const QLocale &systemLocale);

    // Chooses the start language (remembered choice, else the system locale) and loads its
    // table. Stores nothing. A table that cannot be loaded sets loadError (the interface then
    // shows the error); a store that cannot be opened throws.
    QCoro::Task<void> init(KeyValueStore &store, QLocale systemLocale);

    // From now on this is `engine`'s QML singleton (the provider tree attaches its services'
    // translator to the engines it serves).
    void attachTo(QQmlEngine *engine);
    // Answers qsTr() from now on, is attached to `engine` and retranslates its bindings on every
    // change.
    void install(QQmlEngine *engine);

    // Makes locale's language current: nothing when it already is; otherwise loads its table,
    // swaps it in, rebuilds every text and remembers the choice under "locale". A table that
    // cannot be loaded sets loadError and keeps the current language. Never throws.
    QCoro::Task<void> changeLanguage(QLocale locale);
    // For QML: starts changeLanguage(QLocale(localeName)); languageChangeFinished tells when done.
    Q_INVOKABLE void changeLanguageTo(const QString &localeName);

    QString translate(const QString &key) const;
    QString translate(const QString &key, const QVariantMap &namedArguments) const;
    QString translate(const QString &key, const QStringList &positionalArguments) const;
    // The key's text, or nothing (and no warning) when the current table lacks it.
    std::optional<QString> lookup(const QString &key) const;

    // Fills placeholders of an already translated text: a map fills {name}, a list fills each
    // {} in turn. Translator.format(qsTr("welcome_to_app"), {"app_name": "Veln VPN"}).
    Q_INVOKABLE QString format(const QString &text, const QVariant &arguments) const;
    static QString replaceNamed(const QString &text, const QVariantMap &arguments);
    static QString replacePositional(const QString &text, const QStringList &arguments);

    Language currentLanguage() const { return m_language; }
    QLocale currentLocale() const { return languageInfo(m_language).locale(); }
    const QList<QLocale> &supportedLocales() const { return veln::supportedLocales(); }

    QString languageCode() const { return languageInfo(m_language).code; }
    QString localeName() const { return languageInfo(m_language).localeName(); }
    bool rightToLeft() const { return isRightToLeft(m_language); }
    QString loadError() const { return m_loadError; }
    // One entry per language in list order: code, displayName, localeName, flag (resource URL).
    QVariantList languages() const;

    QString tablePath(Language language) const;
    // Where the tables are read from (tools and tests point it at their own tables).
    void setTableFolder(const QString &folder) { m_tableFolder = folder; }

Q_SIGNALS:
    void languageChanged();
    void loadErrorChanged();
    // Every changeLanguage ends with this, also when nothing changed or the table failed.
    void languageChangeFinished();

private:
    bool loadTable(Language language);
    void setLoadError(const QString &message);
    void applyLocale();

    QString m_tableFolder;
    Language m_language = Language::English;
    TranslationTable m_table;
    QString m_loadError;
    KeyValueStore *m_store = nullptr;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<TableTranslator> m_bridge;
};

} // namespace veln
