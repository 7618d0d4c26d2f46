// The tray icon in a real system tray: a virtual X display (Xvfb) with an XEmbed tray host
// (trayer). The tray icon runs in a child process on the xcb platform, driven like the client
// drives it; this process looks at the display's window tree from outside.
#include "support/child_process.h"
#include "support/private_keyring.h"
#include "desktop_tray_icon.h"
#include "main_window.h"
#include "system_tray_icon_backend.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace veln;
using veln::test::enterPrivateKeyring;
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
    void startedMinimisedOpensTheWindowOnlyWithoutATray_data();
    void startedMinimisedOpensTheWindowOnlyWithoutATray();

private:
    QString windowTree();
    bool embeddedInTray(const QString &windowClass, QString *tree);
    QString mapState(const QString &windowClass);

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

// The icon's window is embedded (reparented) into the tray host's panel: in the tree it is
// listed below the "panel" window, deeper than it, and carries the program's window class.
bool TrayIconXvfbTest::embeddedInTray(const QString &windowClass, QString *tree)
{
    *tree = windowTree();
    const QStringList lines = tree->split(QLatin1Char('\n'));
    const auto indent = [](const QString &line) { return line.size() - line.trimmed().size(); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QStringLiteral("(\"panel\" \"trayer\")")))
            continue;
        for (qsizetype j = i + 1;
             j < lines.size() && (lines[j].trimmed().isEmpty() || indent(lines[j]) > indent(lines[i])); ++j) {
            if (lines[j].contains(windowClass, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// "IsViewable", "IsUnMapped" or "IsUnviewable" for the top-level window (a child of the root,
// not the tray icon embedded deeper) of that window class; empty when there is none.
QString TrayIconXvfbTest::mapState(const QString &windowClass)
{
    const QStringList lines = windowTree().split(QLatin1Char('\n'));
    const auto indent = [](const QString &line) { return line.size() - line.trimmed().size(); };
    qsizetype topLevel = -1;
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QStringLiteral("0x")))
            topLevel = topLevel < 0 ? indent(line) : std::min(topLevel, indent(line));
    }
    QString id;
    for (const QString &line : lines) {
        if (indent(line) == topLevel && line.contains(windowClass))
            id = line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    if (id.isEmpty())
        return QString();
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), m_display, QStringLiteral("-id"), id});
    if (!xwininfo.waitForFinished(10000))
        return QString();
    const QString info = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const qsizetype at = info.indexOf(QStringLiteral("Map State: "));
    return at < 0 ? QString() : info.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Started hidden (the autostart entry's --minimized), the program keeps its window closed only
// while a tray icon can open it: with the tray host running the icon is in the tray and the
// window stays hidden; with no tray host the window opens by itself.
void TrayIconXvfbTest::startedMinimisedOpensTheWindowOnlyWithoutATray_data()
{
    QTest::addColumn<bool>("trayHost");
    QTest::newRow("a tray host") << true;
    QTest::newRow("no tray host") << false;
}

void TrayIconXvfbTest::startedMinimisedOpensTheWindowOnlyWithoutATray()
{
    QFETCH(bool, trayHost);
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../host/veln-vpn"));
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
    if (!trayHost) {
        stopChild(m_trayer, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!windowTree().contains(QStringLiteral("(\"panel\" \"trayer\")")), 10000);
    }
    // A session of its own: runtime folder, configuration and data in a temporary folder.
    QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("config.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("{\"dataDirectory\": \"" + folder.path().toUtf8() + "\"}");
    config.close();
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path());
    environment.insert(QStringLiteral("VELN_CONFIG"), folder.filePath(QStringLiteral("config.json")));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {QStringLiteral("--minimized")});
    QVERIFY(app.waitForStarted());
    const QString window = QStringLiteral("(\"veln-vpn\" \"Veln VPN\")");
    if (trayHost) {
        QString tree;
        QTRY_VERIFY2_WITH_TIMEOUT(embeddedInTray(QStringLiteral("veln-vpn"), &tree),
                                  qPrintable(tree + QString::fromLocal8Bit(app.readAll())), 30000);
        QTest::qWait(int(MainWindow::kTrayGrace.count()) + 1000);
        QCOMPARE(mapState(window), QStringLiteral("IsUnMapped"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(mapState(window), QStringLiteral("IsViewable"), 30000);
    }
    QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());
    stopChild(app, 5000);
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

    QString tree;
    QTRY_VERIFY2_WITH_TIMEOUT(embeddedInTray(kProbeName, &tree), qPrintable(tree), 20000);

    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(10000));
}

int main(int argc, char *argv[])
{
    // The program started by the test keeps its session in a keychain: a private session bus
    // with its own keyring, which the children inherit (it has no StatusNotifierWatcher, so the
    // tray stays XEmbed's, the tray host's).
    enterPrivateKeyring(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], kChildFlag) == 0)
            return runChild(argc, argv);
    }
    QApplication app(argc, argv);
    TrayIconXvfbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray_icon_xvfb.moc"
