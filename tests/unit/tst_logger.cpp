#include "support/log_capture.h"
#include "utils/log_console.h"
#include "utils/logger.h"

#include <QtTest>

#include <thread>
#include <unistd.h>

using namespace veln;

class TestLogger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesCarryTheTagAndKeepTheirOrder()
    {
        test::LogCapture capture;
        const Logger logger(QStringLiteral("VpnService"));
        logger.log(QStringLiteral("connected 🟢"));
        printLine(QStringLiteral("Failed to load servers: x"));
        for (int i = 0; i < 1000; ++i)
            logger.log(QString::number(i));
        const QStringList lines = capture.lines();
        QCOMPARE(lines.first(), QStringLiteral("VpnService: connected 🟢"));
        QCOMPARE(lines.at(1), QStringLiteral("Failed to load servers: x"));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(lines.at(2 + i), QStringLiteral("VpnService: %1").arg(i));
    }

    void logRulesPickLinesByTag_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("expected");
        const QString vpn = QStringLiteral("VpnService: up");
        const QString auth = QStringLiteral("AuthService: signed in");
        const QString plain = QStringLiteral("untagged");
        QTest::newRow("default: everything") << QString() << QStringList{vpn, auth, plain};
        QTest::newRow("one tag off") << "veln.vpnservice.info=false" << QStringList{auth, plain};
        QTest::newRow("only one tag") << "veln*=false\nveln.authservice=true" << QStringList{auth};
    }

    void logRulesPickLinesByTag()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, expected);
        QLoggingCategory::setFilterRules(rules);
        const auto reset = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        test::LogCapture capture;
        Logger(QStringLiteral("VpnService")).log(QStringLiteral("up"));
        Logger(QStringLiteral("AuthService")).log(QStringLiteral("signed in"));
        printLine(QStringLiteral("untagged"));
        QCOMPARE(capture.lines(), expected);
    }

    void aBlockedConsoleNeverBlocksTheCaller()
    {
        // stderr becomes a pipe nobody reads yet: once its 64 KiB buffer is full a direct write
        // would block. The loop below must still return (a blocking logger hangs the test).
        LogConsole::instance().flush(); // earlier lines must not land in our pipe
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const int savedStderr = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        const Logger logger(QStringLiteral("Flood"));
        const QString line(512, QLatin1Char('x'));
        for (int i = 0; i < 2000; ++i) // ~1 MiB
            logger.log(line);

        // Now read the pipe: every byte arrives, in full lines.
        qint64 received = 0;
        std::thread drain([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                received += n;
        });
        LogConsole::instance().flush();
        ::dup2(savedStderr, STDERR_FILENO); // closes the last write end: the drain sees EOF
        drain.join();
        ::close(fds[0]);
        ::close(savedStderr);
        QCOMPARE(received, qint64(2000) * (QByteArray("Flood: ").size() + 512 + 1));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
