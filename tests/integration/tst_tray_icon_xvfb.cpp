// The tray icon in a real system tray: a virtual X display (Xvfb) with an XEmbed tray host
// (trayer). The tray icon runs in a child process on the xcb platform, driven like the client
// drives it; this process looks at the display's window tree from outside.
#include "support/child_process.h"
#include "desktop_tray_icon.h"
#include "system_tray_icon_backend.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace veln;
using veln::test::quitWhenInputCloses;
using veln::test::stopChild;

namespace {

const char kChildFlag[] = "--tray-child";
const QString kProbeName = QStringLiteral("veln-tray-probe");

// The bundled icon; a drawn one only if the artwork is not in this build.
QIcon iconOrDrawn(const QString &name)
{
    const QIcon bundled = DesktopTrayIcon::bundledIcon(name);
    if (!bundled.isNull())
        return bundled;
    QPixmap pixmap(22, 22);
    pixmap.fill(name == QLatin1String("TrayConnected") ? Qt::darkGreen : Qt::darkGray);
    return QIcon(pixmap);
}

// Child: show the icon, report, and stay until stdin closes.
int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kProbeName);
    QTextStream out(stdout);
    out << "platform=" << QGuiApplication::platformName() << '\n';
    out << "available=" << (QSystemTrayIcon::isSystemTrayAvailable() ? "yes" : "no") << '\n';

    auto backend = std::make_unique<SystemTrayIconBackend>();
    SystemTrayIconBackend *tray = backend.get();
    DesktopTrayIcon trayIcon(nullptr, std::move(backend), &iconOrDrawn);
    trayIcon.initialise();
    trayIcon.show(TrayStatus::Connected);
    trayIcon.setToolTip(QStringLiteral("Connected"));
    trayIcon.setMenu({{TrayAction::None, QStringLiteral("VPN connected"), false},
                      {TrayAction::Disconnect, QStringLiteral("Disconnect"), true}});
    out << "bundledIcon=" << (DesktopTrayIcon::bundledIcon(QStringLiteral("TrayConnected")).isNull() ? "no" : "yes")
        << '\n';
    out << "visible=" << (tray->trayIcon() && tray->trayIcon()->isVisible() ? "yes" : "no") << '\n';
    out << "toolTip=" << (tray->trayIcon() ? tray->trayIcon()->toolTip() : QString()) << '\n';
    QStringList entries;
    if (tray->trayIcon() && tray->trayIcon()->contextMenu()) {
        for (const QAction *action : tray->trayIcon()->contextMenu()->actions())
            entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral("(off)"));
    }
    out << "menu=" << entries.join(QLatin1Char(',')) << '\n';
    out << "ready" << Qt::endl;

    const auto input = quitWhenInputCloses(app);
    return app.exec();
}

} // namespace

class TrayIconXvfbTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void iconAppearsInTheTray();

private:
    QString windowTree();

    QProcess m_xvfb;
    QProcess m_trayer;
    QString m_display;
};

void TrayIconXvfbTest::initTestCase()
{
    for (const char *tool : {"Xvfb", "trayer", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(QLatin1String(tool))));
    }
    // Xvfb picks a free display itself and tells its number on stdout.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_xvfb.state() == QProcess::Running, m_xvfb.readAllStandardError().constData());
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_trayer.setProcessEnvironment(environment);
    m_trayer.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                    QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("28")});
    QVERIFY(m_trayer.waitForStarted());
    // The tray host owns its "panel" window once it is up.
    QTRY_VERIFY_WITH_TIMEOUT(windowTree().contains(QStringLiteral("(\"panel\" \"trayer\")")), 20000);
}

void TrayIconXvfbTest::cleanupTestCase()
{
    stopChild(m_trayer, 5000);
    stopChild(m_xvfb, 5000);
}

QString TrayIconXvfbTest::windowTree()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-display"), m_display, QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
}

void TrayIconXvfbTest::iconAppearsInTheTray()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    QVERIFY(child.waitForStarted());

    QStringList report;
    QTRY_VERIFY_WITH_TIMEOUT(
        (report += QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
         report.contains(QStringLiteral("ready")) || child.state() == QProcess::NotRunning),
        20000);
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(report.contains(QStringLiteral("ready")),
             qPrintable(report.join(QLatin1Char(' ')) + QLatin1Char('\n') + errors));
    qInfo().noquote() << "tray probe:" << report.join(QLatin1Char(' '));
    QVERIFY(report.contains(QStringLiteral("platform=xcb")));
    QVERIFY(report.contains(QStringLiteral("available=yes")));
    QVERIFY(report.contains(QStringLiteral("visible=yes")));
    QVERIFY(report.contains(QStringLiteral("toolTip=Connected")));
    QVERIFY(report.contains(QStringLiteral("menu=VPN connected(off),Disconnect")));

    // The icon's window is embedded (reparented) into the tray host's panel: in the tree it is
    // listed below the "panel" window, deeper than it, and carries the probe's window class.
    QString tree;
    const auto embedded = [&] {
        tree = windowTree();
        const QStringList lines = tree.split(QLatin1Char('\n'));
        const auto indent = [](const QString &line) { return line.size() - line.trimmed().size(); };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].contains(QStringLiteral("(\"panel\" \"trayer\")")))
                continue;
            for (qsizetype j = i + 1;
                 j < lines.size() && (lines[j].trimmed().isEmpty() || indent(lines[j]) > indent(lines[i])); ++j) {
                if (lines[j].contains(kProbeName, Qt::CaseInsensitive))
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(embedded(), qPrintable(tree), 20000);

    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(10000));
}

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], kChildFlag) == 0)
            return runChild(argc, argv);
    }
    QApplication app(argc, argv);
    TrayIconXvfbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray_icon_xvfb.moc"
