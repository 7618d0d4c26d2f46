#include "i18n/language.h"

namespace veln {

QLocale LanguageInfo::locale() const
{
    return QLocale(localeName());
}

const QList<LanguageInfo> &allLanguages()
{
    static const QList<LanguageInfo> languages = {
        {Language::english, QStringLiteral("english"), QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("US")},
        {Language::arabic, QStringLiteral("arabic"), QStringLiteral("ar"), QStringLiteral("العربية"), QStringLiteral("AE")},
        {Language::german, QStringLiteral("german"), QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("DE")},
        {Language::spanish, QStringLiteral("spanish"), QStringLiteral("es"), QStringLiteral("Español"), QStringLiteral("ES")},
        {Language::french, QStringLiteral("french"), QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("FR")},
        {Language::hebrew, QStringLiteral("hebrew"), QStringLiteral("he"), QStringLiteral("עברית"), QStringLiteral("IL")},
        {Language::russian, QStringLiteral("russian"), QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("RU")},
        {Language::turkish, QStringLiteral("turkish"), QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("TR")},
        {Language::chinese, QStringLiteral("chinese"), QStringLiteral("zh"), QStringLiteral("中文"), QStringLiteral("CN")},
        {Language::portuguese, QStringLiteral("portuguese"), QStringLiteral("pt"), QStringLiteral("Português"), QStringLiteral("PT")},
        {Language::japanese, QStringLiteral("japanese"), QStringLiteral("ja"), QStringLiteral("日本語"), QStringLiteral("JP")},
        {Language::korean, QStringLiteral("korean"), QStringLiteral("ko"), QStringLiteral("한국어"), QStringLiteral("KR")},
        {Language::italian, QStringLiteral("italian"), QStringLiteral("it"), QStringLiteral("Italiano"), QStringLiteral("IT")},
        {Language::hindi, QStringLiteral("hindi"), QStringLiteral("hi"), QStringLiteral("हिन्दी"), QStringLiteral("IN")},
        {Language::polish, QStringLiteral("polish"), QStringLiteral("pl"), QStringLiteral("Polski"), QStringLiteral("PL")},
        {Language::dutch, QStringLiteral("dutch"), QStringLiteral("nl"), QStringLiteral("Nederlands"), QStringLiteral("NL")},
        {Language::thai, QStringLiteral("thai"), QStringLiteral("th"), QStringLiteral("ไทย"), QStringLiteral("TH")},
        {Language::vietnamese, QStringLiteral("vietnamese"), QStringLiteral("vi"), QStringLiteral("Tiếng Việt"), QStringLiteral("VN")},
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
    return Language::english;
}

Language languageOf(const QLocale &locale)
{
    const QString code = QLocale::languageToCode(locale.language());
    for (const LanguageInfo &info : allLanguages()) {
        if (info.code == code)
            return info.language;
    }
    return Language::english;
}

bool isRightToLeft(Language language)
{
    return language == Language::arabic || language == Language::hebrew;
}

} // namespace veln
