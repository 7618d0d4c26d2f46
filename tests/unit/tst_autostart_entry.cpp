// "Start Veln VPN when I log in" and "Connect when Veln VPN starts": the autostart entry written
// (valid for desktop-file-validate, starting the app minimised), removed, and the switches that
// show what the file system and the preferences hold.
#include "providers/startup_settings.h"
#include "services/autostart_entry.h"
#include "services/preferences_service.h"
#include "support/await.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace veln;
using namespace veln::test;

class TestAutostartEntry : public QObject
{
    Q_OBJECT
    bool m_skipped = false;

private Q_SLOTS:
    void cleanupTestCase()
    {
        if (m_skipped)
            ::exit(77); // run-qtest.sh: a part did not run for want of its real tool
    }

    void writtenValidAndRemoved_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("installed") << "/usr/bin/veln-vpn"
                                   << "Exec=/usr/bin/veln-vpn --minimized";
        QTest::newRow("a path with a space and a quote") << "/home/a b/build/veln\"vpn"
                                                         << "Exec=\"/home/a b/build/veln\\\\\"vpn\" --minimized";
    }
    void writtenValidAndRemoved()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QTemporaryDir config;
        const QString folder = config.path() + QStringLiteral("/autostart"); // not there yet
        AutostartEntry entry(QStringLiteral("com.quorvix.desktop"), program, folder);
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QCOMPARE(entry.path(), folder + QStringLiteral("/com.quorvix.desktop.desktop"));
        QFile file(entry.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty()) {
            qWarning("desktop-file-validate is not installed (desktop-file-utils): validity not checked");
            m_skipped = true;
        } else {
            QProcess validate;
            validate.setProcessChannelMode(QProcess::MergedChannels);
            validate.start(validator, {entry.path()});
            QVERIFY(validate.waitForFinished(10000));
            const QString said = QString::fromUtf8(validate.readAll());
            QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), qPrintable(said));
        }

        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(entry.path()));
        QVERIFY(entry.setEnabled(false)); // none is fine
    }

    // The switches start off, show what was done, and a write that cannot be made leaves the
    // switch off.
    void theSwitchesShowWhatIsHeld()
    {
        QTemporaryDir config;
        FakeKeyValueStore store;
        FakeSecureStore secureStore;
        PreferencesService preferences(store, secureStore);
        await(preferences.init());
        AutostartEntry entry(QStringLiteral("veln-vpn"), QStringLiteral("veln-vpn"), config.path());
        StartupSettings settings(entry, preferences);
        QVERIFY(!settings.startAtLogin());
        QVERIFY(!settings.connectOnStart());

        QSignalSpy loginChanged(&settings, &StartupSettings::startAtLoginChanged);
        QSignalSpy connectChanged(&settings, &StartupSettings::connectOnStartChanged);
        settings.setStartAtLogin(true);
        settings.setConnectOnStart(true);
        QVERIFY(settings.startAtLogin() && entry.isEnabled());
        QVERIFY(settings.connectOnStart() && preferences.getConnectOnStart());
        QCOMPARE(loginChanged.size(), 1);
        QCOMPARE(connectChanged.size(), 1);
        settings.setStartAtLogin(false);
        settings.setConnectOnStart(false);
        QVERIFY(!entry.isEnabled() && !preferences.getConnectOnStart());

        // A folder that cannot be made (a file stands where it would go).
        QFile blocker(config.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutostartEntry blocked(QStringLiteral("veln-vpn"), QStringLiteral("veln-vpn"),
                               blocker.fileName() + QStringLiteral("/autostart"));
        StartupSettings stuck(blocked, preferences);
        QVERIFY(!blocked.setEnabled(true));
        stuck.setStartAtLogin(true);
        QVERIFY(!stuck.startAtLogin());
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostart_entry.moc"
