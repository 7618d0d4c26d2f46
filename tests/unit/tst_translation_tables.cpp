// Checks the eighteen translation tables against each other and against the keys the sources use.
//
// Keys are found where the sources look them up: `qsTr("key")` in QML, and
// `translator.translate(QStringLiteral("key"), ...)` in C++, on a translator the code was handed
// (`translator`, `m_translator`, the command line's `texts`; the first string literal argument is
// the key). Keys that the code picks at run time (by status, by tab, by message kind)
// have no literal at the call, so they are listed here in kIndirectKeys.

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Language codes in the order of the language list.
const QStringList kLanguageCodes = {
    QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"),
    QStringLiteral("he"), QStringLiteral("ru"), QStringLiteral("tr"), QStringLiteral("zh"), QStringLiteral("pt"),
    QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("it"), QStringLiteral("hi"), QStringLiteral("pl"),
    QStringLiteral("nl"), QStringLiteral("th"), QStringLiteral("vi"),
};

// Keys looked up through a variable: the tray tooltip by connection status, the tab bar labels,
// the update prompt's texts by message kind, the document titles from the route table, the
// command line's option help and the desktop notifications of the automatic reconnect (by event
// and by reason).
const QStringList kIndirectKeys = {
    QStringLiteral("reconnect_dropped"),
    QStringLiteral("reconnect_restored"),
    QStringLiteral("reconnect_stopped_credentials"),
    QStringLiteral("reconnect_stopped_not_permitted"),
    QStringLiteral("reconnect_stopped_no_facility"),
    QStringLiteral("tray_status_connected"),
    QStringLiteral("tray_status_disconnected"),
    QStringLiteral("tray_status_connecting"),
    QStringLiteral("tray_status_disconnecting"),
    QStringLiteral("home"),
    QStringLiteral("share"),
    QStringLiteral("account"),
    QStringLiteral("app_update_title"),
    QStringLiteral("app_update_body"),
    QStringLiteral("app_update_update"),
    QStringLiteral("app_update_later"),
    QStringLiteral("app_update_ignore"),
    QStringLiteral("privacy_policy"),
    QStringLiteral("terms_of_use"),
    // The command line's help lines (a table of options) and the host's own messages.
    QStringLiteral("cli_option_status"),
    QStringLiteral("cli_option_connect"),
    QStringLiteral("cli_option_disconnect"),
    QStringLiteral("cli_option_servers"),
    QStringLiteral("cli_option_json"),
    QStringLiteral("cli_option_help"),
    QStringLiteral("cli_unknown_request"),
    QStringLiteral("cli_start_failed"),
};

const QRegularExpression kQmlKeyPattern(QString::fromLatin1(R"re(\bqsTr\(\s*"((?:[^"\\]|\\.)*)")re"));
// The key may be wrapped once (QStringLiteral, QString, QLatin1String) or be a u"" literal.
const QRegularExpression kCppKeyPattern(QString::fromLatin1(
    R"re(\b(?:m_)?(?:translator|texts)\s*(?:\.|->)\s*translate\(\s*(?:\w+\(\s*)?u?"((?:[^"\\]|\\.)*)")re"));
// {{name}} (update prompt), {name} (named argument) and {} (positional argument).
const QRegularExpression kPlaceholderPattern(QString::fromLatin1(R"re(\{\{[A-Za-z_]\w*\}\}|\{[A-Za-z_]\w*\}|\{\})re"));

QString sourceDir()
{
    return qEnvironmentVariable("VELN_SOURCE_DIR");
}

QString tablePath(const QString &code)
{
    return sourceDir() + QStringLiteral("/app/assets/languages/") + code + QStringLiteral(".json");
}

QSet<QString> keysIn(const QString &text, const QRegularExpression &pattern)
{
    QSet<QString> keys;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        keys.insert(it.next().captured(1));
    return keys;
}

struct Table
{
    QMap<QString, QString> texts; // dotted key -> text
    QString error;                // empty when the table read cleanly
};

void flatten(const QJsonObject &object, const QString &prefix, Table &table)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject())
            flatten(it->toObject(), key, table);
        else if (it->isString())
            table.texts.insert(key, it->toString());
        else if (table.error.isEmpty())
            table.error = QStringLiteral("value of \"%1\" is not text").arg(key);
    }
}

Table parseTable(const QByteArray &bytes)
{
    Table table;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        table.error =
            QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
    } else if (!document.isObject()) {
        table.error = QStringLiteral("top level is not an object");
    } else {
        flatten(document.object(), QString(), table);
    }
    return table;
}

Table loadTable(const QString &code)
{
    QFile file(tablePath(code));
    if (!file.open(QIODevice::ReadOnly)) {
        Table table;
        table.error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return table;
    }
    return parseTable(file.readAll());
}

// Placeholders with their number of occurrences; a named one counts once however often it occurs,
// since every occurrence is replaced by the same value.
QMap<QString, int> placeholdersOf(const QString &text)
{
    QMap<QString, int> found;
    for (auto it = kPlaceholderPattern.globalMatch(text); it.hasNext();) {
        const QString token = it.next().captured(0);
        if (token == QLatin1String("{}"))
            ++found[token];
        else
            found[token] = 1;
    }
    return found;
}

QString describe(const QMap<QString, int> &placeholders)
{
    QStringList parts;
    for (auto it = placeholders.begin(); it != placeholders.end(); ++it)
        parts << (it.value() == 1 ? it.key() : QStringLiteral("%1×%2").arg(it.key()).arg(it.value()));
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1String(", "));
}

QSet<QString> scanFiles(const QString &folder, const QStringList &nameFilters, const QRegularExpression &pattern)
{
    QSet<QString> keys;
    QDirIterator it(folder, nameFilters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            keys.unite(keysIn(QString::fromUtf8(file.readAll()), pattern));
    }
    return keys;
}

QSet<QString> usedKeys()
{
    QSet<QString> keys(kIndirectKeys.begin(), kIndirectKeys.end());
    keys.unite(scanFiles(sourceDir() + QStringLiteral("/app/ui"), {QStringLiteral("*.qml")}, kQmlKeyPattern));
    keys.unite(scanFiles(sourceDir() + QStringLiteral("/app/core"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                         kCppKeyPattern));
    return keys;
}

QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

void addLanguageRows()
{
    QTest::addColumn<QString>("code");
    for (const QString &code : kLanguageCodes)
        QTest::newRow(qPrintable(code)) << code;
}

} // namespace

class TstTranslationTables : public QObject
{
    Q_OBJECT

private:
    Table m_english;
    QSet<QString> m_usedKeys;

private slots:
    void initTestCase()
    {
        // Nothing else here calls into the app library, so the linker would drop it together with
        // its bundled assets; naming the asset resource keeps it.
        Q_INIT_RESOURCE(veln_assets);
        QVERIFY2(!sourceDir().isEmpty(), "VELN_SOURCE_DIR is not set");
        QVERIFY2(QFileInfo(tablePath(QStringLiteral("en"))).isFile(),
                 qPrintable(QStringLiteral("no English table at ") + tablePath(QStringLiteral("en"))));
        m_english = loadTable(QStringLiteral("en"));
        QVERIFY2(m_english.error.isEmpty(), qPrintable(m_english.error));
        m_usedKeys = usedKeys();
    }

    // The scanner itself, so that a broken pattern cannot make the coverage checks pass vacuously.
    void scannerFindsKeys_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("isQml");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("qml text") << R"(Text { text: qsTr("connect") })" << true
                                  << QStringList{QStringLiteral("connect")};
        QTest::newRow("qml two calls, spaces") << R"(a: qsTr( "home" ); b: qsTr("new_code_in").replace("{}", n))" << true
                                               << QStringList{QStringLiteral("home"), QStringLiteral("new_code_in")};
        QTest::newRow("qml other function") << R"(text: myTr("connect"))" << true << QStringList{};
        QTest::newRow("cpp QStringLiteral") << R"(show(m_translator.translate(QStringLiteral("choose_server")), t);)"
                                            << false << QStringList{QStringLiteral("choose_server")};
        QTest::newRow("cpp with arguments, line break")
            << "translator\n    .translate(\n QStringLiteral(\"welcome_to_app\"), args)" << false
            << QStringList{QStringLiteral("welcome_to_app")};
        QTest::newRow("cpp u-literal") << R"(m_c.translator.translate(u"retry"_s))" << false
                                       << QStringList{QStringLiteral("retry")};
        QTest::newRow("cpp through a pointer") << R"(m_translator->translate(QStringLiteral("cli_app_closed")))"
                                               << false << QStringList{QStringLiteral("cli_app_closed")};
        QTest::newRow("cpp variable key")
            << R"(translator.translate(key, {QStringLiteral("x")}))" << false << QStringList{};
        QTest::newRow("cpp other object") << R"(other.translate(QStringLiteral("retry")))" << false << QStringList{};
    }

    void scannerFindsKeys()
    {
        QFETCH(QString, source);
        QFETCH(bool, isQml);
        QFETCH(QStringList, expected);
        const QSet<QString> found = keysIn(source, isQml ? kQmlKeyPattern : kCppKeyPattern);
        QCOMPARE(sorted(found), expected);
    }

    void placeholderParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << "Connect"
                              << "none";
        QTest::newRow("named") << "Welcome to {app_name}"
                               << "{app_name}";
        QTest::newRow("named twice") << "{app_name} and {app_name}"
                                     << "{app_name}";
        QTest::newRow("positional") << "in {} s"
                                    << "{}";
        QTest::newRow("two positional") << "{} of {}"
                                        << "{}×2";
        QTest::newRow("double braces") << "{{appName}} {{currentAppStoreVersion}}"
                                       << "{{appName}}, {{currentAppStoreVersion}}";
        QTest::newRow("not a placeholder") << "{ app name } {1x}"
                                           << "none";
    }

    void placeholderParsing()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(placeholdersOf(text)), expected);
    }

    void tableReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("flat") << QByteArray(R"({"a": "A", "b": "B"})") << true
                              << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("nested") << QByteArray(R"({"a": {"b": "AB", "c": {"d": "ACD"}}})") << true
                                << QStringList{QStringLiteral("a.b"), QStringLiteral("a.c.d")};
        QTest::newRow("trailing comma") << QByteArray(R"({"a": "A",})") << false << QStringList{};
        QTest::newRow("array") << QByteArray(R"(["a"])") << false << QStringList{};
        QTest::newRow("number value") << QByteArray(R"({"a": 1})") << false << QStringList{};
    }

    void tableReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QStringList, keys);
        const Table table = parseTable(bytes);
        QCOMPARE(table.error.isEmpty(), valid);
        if (valid)
            QCOMPARE(table.texts.keys(), keys);
    }

    void folderHoldsExactlyTheLanguageTables()
    {
        QDir folder(sourceDir() + QStringLiteral("/app/assets/languages"));
        QStringList found = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
        QStringList expected;
        for (const QString &code : kLanguageCodes)
            expected << code + QStringLiteral(".json");
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    void tableIsValidJson_data() { addLanguageRows(); }
    void tableIsValidJson()
    {
        QFETCH(QString, code);
        const Table table = loadTable(code);
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        QVERIFY(!table.texts.isEmpty());
    }

    void tableHasEveryUsedKey_data() { addLanguageRows(); }
    void tableHasEveryUsedKey()
    {
        QFETCH(QString, code);
        const Table table = loadTable(code);
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        QSet<QString> missing = m_usedKeys;
        for (auto it = table.texts.keyBegin(); it != table.texts.keyEnd(); ++it)
            missing.remove(*it);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("used but missing: ") + sorted(missing).join(u", ")));
    }

    void tableHasTheEnglishKeys_data() { addLanguageRows(); }
    void tableHasTheEnglishKeys()
    {
        QFETCH(QString, code);
        const Table table = loadTable(code);
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        const QStringList keys = table.texts.keys();
        const QStringList englishKeys = m_english.texts.keys();
        const QSet<QString> own(keys.begin(), keys.end());
        const QSet<QString> english(englishKeys.begin(), englishKeys.end());
        QVERIFY2((own - english).isEmpty(),
                 qPrintable(QStringLiteral("not in en.json: ") + sorted(own - english).join(u", ")));
        QVERIFY2((english - own).isEmpty(), qPrintable(QStringLiteral("missing: ") + sorted(english - own).join(u", ")));
    }

    // The folder's README lists every key of en.json with its English text, under a heading that
    // gives their number: a key added to the tables without its row fails here.
    void readmeListsTheEnglishKeys()
    {
        QFile file(sourceDir() + QStringLiteral("/app/assets/languages/README.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString readme = QString::fromUtf8(file.readAll());
        const auto heading =
            QRegularExpression(QStringLiteral("^## Keys \\((\\d+)\\)$"), QRegularExpression::MultilineOption).match(readme);
        QVERIFY2(heading.hasMatch(), "no heading \"## Keys (N)\"");
        QCOMPARE(heading.captured(1).toInt(), m_english.texts.size());
        QMap<QString, QString> rows;
        auto it = QRegularExpression(QStringLiteral("^\\| `([a-z0-9_]+)` \\| .* \\| (.*) \\|$"),
                                     QRegularExpression::MultilineOption)
                      .globalMatch(readme);
        while (it.hasNext()) {
            const auto row = it.next();
            rows.insert(row.captured(1), row.captured(2).trimmed());
        }
        QCOMPARE(rows.keys(), m_english.texts.keys());
        for (auto text = m_english.texts.cbegin(); text != m_english.texts.cend(); ++text)
            QCOMPARE(rows.value(text.key()), text.value().trimmed());
    }

    void placeholdersMatchEnglish_data() { addLanguageRows(); }
    void placeholdersMatchEnglish()
    {
        QFETCH(QString, code);
        const Table table = loadTable(code);
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        QStringList mismatches;
        for (auto it = table.texts.begin(); it != table.texts.end(); ++it) {
            const auto english = m_english.texts.constFind(it.key());
            if (english == m_english.texts.constEnd())
                continue; // reported by tableHasTheEnglishKeys
            const auto own = placeholdersOf(it.value());
            const auto expected = placeholdersOf(*english);
            if (own != expected)
                mismatches << QStringLiteral("%1 has %2, en has %3").arg(it.key(), describe(own), describe(expected));
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u"; ")));
    }

    void valuesAreNotBlank_data() { addLanguageRows(); }
    void valuesAreNotBlank()
    {
        QFETCH(QString, code);
        const Table table = loadTable(code);
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        QStringList blank;
        for (auto it = table.texts.begin(); it != table.texts.end(); ++it) {
            if (it.value().trimmed().isEmpty())
                blank << it.key();
        }
        QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("blank: ") + blank.join(u", ")));
    }

    // The application reads the tables from its resources; they must be the files checked here.
    void tableIsBundledAsResource_data() { addLanguageRows(); }
    void tableIsBundledAsResource()
    {
        QFETCH(QString, code);
        QFile bundled(QStringLiteral(":/assets/languages/") + code + QStringLiteral(".json"));
        QVERIFY2(bundled.open(QIODevice::ReadOnly), qPrintable(bundled.fileName()));
        QFile source(tablePath(code));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(bundled.readAll() == source.readAll(), "bundled table differs from the source tree: rebuild");
    }
};

QTEST_GUILESS_MAIN(TstTranslationTables)
#include "tst_translation_tables.moc"
