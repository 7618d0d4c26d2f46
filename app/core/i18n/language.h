#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace veln {

// The interface languages, in the order of the language list on screen.
enum class Language {
    English,
    Arabic,
    German,
    Spanish,
    French,
    Hebrew,
    Russian,
    Turkish,
    Chinese,
    Portuguese,
    Japanese,
    Korean,
    Italian,
    Hindi,
    Polish,
    Dutch,
    Thai,
    Vietnamese,
};

struct LanguageInfo
{
    Language language;
    QString memberName;  // "english"
    QString code;        // "en": the table's and the flag's file name
    QString displayName; // the language's own name, never translated
    QString countryCode; // "US"

    // The locale the interface switches to for this language, e.g. en_US.
    QLocale locale() const;
    // "en_US": the form remembered under "locale".
    QString localeName() const { return code + QLatin1Char('_') + countryCode; }
};

// Every member in declaration order.
const QList<LanguageInfo> &allLanguages();
const LanguageInfo &languageInfo(Language language);
// "Language.english"
QString textForm(Language language);

// The members' locales in declaration order (18 entries, en_US first); built once.
const QList<QLocale> &supportedLocales();

// The supported language whose locale the requested one selects: same language and country
// first, then same language, else English. Codes compare in canonical form (QLocale maps
// the deprecated "iw" to Hebrew).
Language matchLanguage(const QLocale &requested);

// The language of a supported locale (its language code decides).
Language languageOf(const QLocale &locale);

bool isRightToLeft(Language language);

} // namespace veln
