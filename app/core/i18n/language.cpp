#include "i18n/language.h"

namespace veln {

QLocale LanguageInfo::locale() const
{
    return QLocale(localeName());
}

const QList<LanguageInfo> &allLanguages()
{
    static const QList<LanguageInfo> languages = {
        {Language::English, QStringLiteral("english"), QStringLiteral("en"), QStringLiteral("English"),
         QStringLiteral("US")},
        {Language::Arabic, QStringLiteral("arabic"), QStringLiteral("ar"), QStringLiteral("العربية"),
         QStringLiteral("AE")},
        {Language::German, QStringLiteral("german"), QStringLiteral("de"), QStringLiteral("Deutsch"),
         QStringLiteral("DE")},
        {Language::Spanish, QStringLiteral("spanish"), QStringLiteral("es"), QStringLiteral("Español"),
         QStringLiteral("ES")},
        {Language::French, QStringLiteral("french"), QStringLiteral("fr"), QStringLiteral("Français"),
         QStringLiteral("FR")},
        {Language::Hebrew, QStringLiteral("hebrew"), QStringLiteral("he"), QStringLiteral("עברית"), QStringLiteral("IL")},
        {Language::Russian, QStringLiteral("russian"), QStringLiteral("ru"), QStringLiteral("Русский"),
         QStringLiteral("RU")},
        {Language::Turkish, QStringLiteral("turkish"), QStringLiteral("tr"), QStringLiteral("Türkçe"),
         QStringLiteral("TR")},
        {Language::Chinese, QStringLiteral("chinese"), QStringLiteral("zh"), QStringLiteral("中文"), QStringLiteral("CN")},
        {Language::Portuguese, QStringLiteral("portuguese"), QStringLiteral("pt"), QStringLiteral("Português"),
         QStringLiteral("PT")},
        {Language::Japanese, QStringLiteral("japanese"), QStringLiteral("ja"), QStringLiteral("日本語"),
         QStringLiteral("JP")},
        {Language::Korean, QStringLiteral("korean"), QStringLiteral("ko"), QStringLiteral("한국어"), QStringLiteral("KR")},
        {Language::Italian, QStringLiteral("italian"), QStringLiteral("it"), QStringLiteral("Italiano"),
         QStringLiteral("IT")},
        {Language::Hindi, QStringLiteral("hindi"), QStringLiteral("hi"), QStringLiteral("हिन्दी"), QStringLiteral("IN")},
        {Language::Polish, QStringLiteral("polish"), QStringLiteral("pl"), QStringLiteral("Polski"), QStringLiteral("PL")},
        {Language::Dutch, QStringLiteral("dutch"), QStringLiteral("nl"), QStringLiteral("Nederlands"),
         QStringLiteral("NL")},
        {Language::Thai, QStringLiteral("thai"), QStringLiteral("th"), QStringLiteral("ไทย"), QStringLiteral("TH")},
        {Language::Vietnamese, QStringLiteral("vietnamese"), QStringLiteral("vi"), QStringLiteral("Tiếng Việt"),
         QStringLiteral("VN")},
    };
    return languages;
}

const LanguageInfo &languageInfo(Language language)
{
    return allLanguages().at(int(language));
}

QString textForm(Language language)
{
    return QStringLiteral("Language.") + languageInfo(language).memberName;
}

const QList<QLocale> &supportedLocales()
{
    static const QList<QLocale> locales = [] {
        QList<QLocale> list;
        for (const LanguageInfo &info : allLanguages())
            list.append(info.locale());
        return list;
    }();
    return locales;
}

Language matchLanguage(const QLocale &requested)
{
    const QList<QLocale> &locales = supportedLocales();
    for (qsizetype i = 0; i < locales.size(); ++i) {
        if (locales[i].language() == requested.language() && locales[i].territory() == requested.territory())
            return allLanguages().at(i).language;
    }
    for (qsizetype i = 0; i < locales.size(); ++i) {
        if (locales[i].language() == requested.language())
            return allLanguages().at(i).language;
    }
    return Language::English;
}

Language languageOf(const QLocale &locale)
{
    const QString code = QLocale::languageToCode(locale.language());
    for (const LanguageInfo &info : allLanguages()) {
        if (info.code == code)
            return info.language;
    }
    return Language::English;
}

bool isRightToLeft(Language language)
{
    return language == Language::Arabic || language == Language::Hebrew;
}

} // namespace veln
