// The client's one log stream: Qt's message handler takes the client's areas, QML's console and
// Qt's own warnings in the order raised, scrubs secrets once, and writes the console and a
// rotating file without ever making the caller wait.
#include "support/test_log_console.h"
#include "support/log_capture.h"
#include "utils/log_category.h"
#include "utils/log_console.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <unistd.h>

using namespace veln;

namespace {

VELN_LOGGING_CATEGORY(lcVpnArea, "VpnService")
VELN_LOGGING_CATEGORY(lcAuthArea, "AuthService")
VELN_LOGGING_CATEGORY(lcFlood, "Flood")

// Runs QML that logs through its console.
void runQml(const QByteArray &body)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { Component.onCompleted: { " + body + " } }", QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY(object);
}

// What reaches stderr while it lives (a file in place of the terminal).
class StderrCapture
{
public:
    StderrCapture()
    {
        test::testLogConsole().flush();
        m_file.open();
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        test::testLogConsole().flush();
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // As the program does at its start (the test library has put its own handler in place).
    void initTestCase() { test::testLogConsole().install(); }

    void cleanup()
    {
        test::testLogConsole().openFile(QString());
        QLoggingCategory::setFilterRules(QString());
    }

    void cppQmlAndQtMessagesShareOneOrder()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("logs/veln-vpn.log"));
        test::testLogConsole().openFile(path);
        test::LogCapture capture;
        qCInfo(lcVpnArea, "connected 🟢");
        runQml("console.log('from QML'); console.warn('a QML warning');");
        qWarning("a Qt warning");
        qCWarning(lcAuthArea, "Failed to refresh session");
        for (int i = 0; i < 500; ++i) {
            qCInfo(lcVpnArea).noquote() << QString::number(i);
            if (i % 100 == 0)
                runQml("console.log('qml " + QByteArray::number(i) + "')");
        }
        test::testLogConsole().flush();

        QStringList expected{QStringLiteral("VpnService: connected 🟢"), QStringLiteral("qml: from QML"),
                             QStringLiteral("qml: a QML warning"), QStringLiteral("a Qt warning"),
                             QStringLiteral("AuthService: Failed to refresh session")};
        for (int i = 0; i < 500; ++i) {
            expected << QStringLiteral("VpnService: %1").arg(i);
            if (i % 100 == 0)
                expected << QStringLiteral("qml: qml %1").arg(i);
        }
        QCOMPARE(capture.lines(), expected);

        // The file holds the same lines in the same order, each with its UTC time and level.
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), expected.size());
        static const QRegularExpression shape(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z (debug|info|warning|critical) (.*)$"));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = shape.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(match.captured(2), expected.at(i));
        }
        QVERIFY(lines.at(0).contains(QLatin1String(" info VpnService: ")));
        QVERIFY(lines.at(2).contains(QLatin1String(" warning qml: ")));
        QVERIFY(lines.at(4).contains(QLatin1String(" warning AuthService: ")));
    }

    void logRulesPickLinesByArea_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("expected");
        const QString vpn = QStringLiteral("VpnService: up");
        const QString auth = QStringLiteral("AuthService: signed in");
        const QString detail = QStringLiteral("VpnService: a detail");
        const QString plain = QStringLiteral("untagged");
        QTest::newRow("default: info and up") << QString() << QStringList{vpn, auth, plain};
        QTest::newRow("one area off") << "veln.vpnservice.info=false" << QStringList{auth, plain};
        QTest::newRow("only one area") << "veln*=false\nveln.authservice=true" << QStringList{auth};
        QTest::newRow("debug asked for") << "veln.*.debug=true" << QStringList{vpn, detail, auth, plain};
    }

    void logRulesPickLinesByArea()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, expected);
        QLoggingCategory::setFilterRules(rules);
        test::LogCapture capture;
        qCInfo(lcVpnArea, "up");
        qCDebug(lcVpnArea, "a detail");
        qCInfo(lcAuthArea, "signed in");
        qCCritical(lcVeln, "untagged");
        QCOMPARE(capture.lines(), expected);
    }

    void aPlantedSecretNeverReachesTheConsoleOrTheFile_data()
    {
        QTest::addColumn<bool>("fromQml");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("message"); // %1: the secret
        const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJlLXBsYW50ZWQ");
        const QString opaque = QStringLiteral("at_Zk3Qm9xV2pL8rT4nY6bW1cE5hJ7uA0sD");
        for (const bool qml : {false, true}) {
            const char *from = qml ? "QML" : "C++";
            QTest::addRow("%s: Authorization header", from) << qml << opaque << "request with Authorization: Bearer %1";
            QTest::addRow("%s: password pair", from)
                << qml << QStringLiteral("hunter2-planted") << "login password=%1 failed";
            QTest::addRow("%s: JSON field", from) << qml << opaque << "reply {\"refresh_token\":\"%1\"}";
            QTest::addRow("%s: a bare JSON Web Token", from) << qml << jwt << "session %1 stored";
            QTest::addRow("%s: a bare opaque token", from) << qml << opaque << "kept %1 for later";
        }
    }

    void aPlantedSecretNeverReachesTheConsoleOrTheFile()
    {
        QFETCH(bool, fromQml);
        QFETCH(QString, secret);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("veln-vpn.log"));
        test::testLogConsole().openFile(path);
        test::LogCapture capture;
        StderrCapture console;
        const QString text = message.arg(secret);
        if (fromQml) {
            QByteArray quoted = text.toUtf8();
            quoted.replace('\\', "\\\\").replace('\'', "\\'");
            runQml("console.log('" + quoted + "')");
        } else {
            qCInfo(lcAuthArea).noquote() << text;
        }
        const QString printed = console.text();
        const QString written = fileLines(path).join(QLatin1Char('\n'));

        QCOMPARE(capture.lines().size(), 1);
        QVERIFY2(capture.lines().first().contains(QLatin1String("[redacted]")), qPrintable(capture.lines().first()));
        QVERIFY2(printed.contains(QLatin1String("[redacted]")), qPrintable(printed));
        QVERIFY2(written.contains(QLatin1String("[redacted]")), qPrintable(written));
        QVERIFY2(!printed.contains(secret), qPrintable(printed));
        QVERIFY2(!written.contains(secret), qPrintable(written));
        QVERIFY(!capture.lines().first().contains(secret));
    }

    void whatASupportPersonNeedsStaysReadable()
    {
        // Paths, D-Bus objects, addresses, profile ids and numbers are not secrets.
        test::LogCapture capture;
        const QString line = QStringLiteral("found /org/freedesktop/NetworkManager/ActiveConnection/3 for profile "
                                            "4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f at 203.0.113.7, reason 1234567");
        qCInfo(lcVpnArea).noquote() << line;
        QCOMPARE(capture.lines(), QStringList{QStringLiteral("VpnService: ") + line});
    }

    void theFileRotatesAtItsCap()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("logs/veln-vpn.log"));
        constexpr qint64 cap = 4096;
        test::testLogConsole().openFile(path, cap, 3);
        const QString padding(80, QLatin1Char('x'));
        constexpr int count = 400; // ~50 KiB: many more rotations than files kept
        for (int i = 0; i < count; ++i)
            qCInfo(lcVpnArea).noquote() << QStringLiteral("%1 %2").arg(i, 4, 10, QLatin1Char('0')).arg(padding);
        test::testLogConsole().flush();

        QVERIFY(!QFile::exists(path + QStringLiteral(".4")));
        QStringList kept;
        for (const QString &name :
             {path + QStringLiteral(".3"), path + QStringLiteral(".2"), path + QStringLiteral(".1"), path}) {
            QVERIFY2(QFile::exists(name), qPrintable(name));
            const qint64 size = QFileInfo(name).size();
            QVERIFY2(size > 0 && size <= cap, qPrintable(QStringLiteral("%1: %2 bytes").arg(name).arg(size)));
            kept << fileLines(name);
        }
        // Oldest file first, the newest lines last, none missing in between.
        QVERIFY(kept.size() > 100);
        const int first = count - int(kept.size());
        for (int i = 0; i < kept.size(); ++i)
            QVERIFY2(kept.at(i).contains(QStringLiteral("VpnService: %1 ").arg(first + i, 4, 10, QLatin1Char('0'))),
                     qPrintable(kept.at(i)));
        QVERIFY((QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == 0);
    }

    void aBlockedConsoleNeverBlocksTheCaller()
    {
        // stderr becomes a pipe nobody reads yet: once its 64 KiB buffer is full a direct write
        // would block. The loop below must still return (a blocking logger hangs the test).
        test::testLogConsole().flush(); // earlier lines must not land in our pipe
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const int savedStderr = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        const QString line(512, QLatin1Char('x'));
        for (int i = 0; i < 2000; ++i) // ~1 MiB
            qCInfo(lcFlood).noquote() << line;

        // Now read the pipe: every byte arrives, in full lines.
        qint64 received = 0;
        std::thread drain([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                received += n;
        });
        test::testLogConsole().flush();
        ::dup2(savedStderr, STDERR_FILENO); // closes the last write end: the drain sees EOF
        drain.join();
        ::close(fds[0]);
        ::close(savedStderr);
        QCOMPARE(received, qint64(2000) * (QByteArray("Flood: ").size() + 512 + 1));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
