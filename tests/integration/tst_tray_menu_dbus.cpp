// The tray's menu as a desktop reads it: a StatusNotifierItem with its com.canonical.dbusmenu
// menu, on a private session bus with a stand-in StatusNotifierWatcher (this process) and a
// virtual X display (Xvfb). The app runs in a child process: the real tray icon, tray service
// and menu over the real services and providers, on the development backend and the fake VPN
// facility. This process reads the menu's layout, checks its labels and chooses "Connect" the
// way a panel does, then sees the app connect.
#include "support/test_translator.h"
#include "support/child_process.h"
#include "provider_test_fixture.h"

#include "desktop_tray_icon.h"
#include "i18n/translator.h"
#include "providers/tray_menu.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "services/tray_service.h"
#include "support/await.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace veln;
using namespace veln::test;

namespace {

const char kChildFlag[] = "--tray-menu-child";
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kBusName = QStringLiteral("veln-tray-menu-test");

// Child: the app's tray on the real services; reports each connection the facility is asked for.
int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    FakeKeyValueStore languageStore;
    await(test::testTranslator().init(languageStore, QLocale(QLocale::English)));

    ProviderWorld world;
    if (!world.start()) {
        out << "error=backend " << world.backend->errorString() << Qt::endl;
        return 1;
    }
    world.vpnFacility.followThrough = true;
    auto trayIcon = std::make_unique<DesktopTrayIcon>();
    DesktopTrayIcon *tray = trayIcon.get();
    world.platform.trayIcon = std::move(trayIcon);
    TrayService trayService(*world.services().vpn, *tray, *world.services().translator);
    trayService.init();
    world.tree->build();
    UserProvider &user = world.tree->userProvider();
    VpnProvider &vpn = world.tree->vpnProvider();
    if (!await(user.loginWithEmail(kEmail)) || !await(user.verifyCode(kFixedCode, kEmail))) {
        out << "error=sign-in" << Qt::endl;
        return 1;
    }
    QTest::qWaitFor([&] { return vpn.server().has_value(); }, 10000);
    out << "server=" << (vpn.server() ? vpn.server()->name : QString()) << '\n';
    out << "ready" << Qt::endl;

    QTimer watch;
    qsizetype reported = 0;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        for (; reported < world.vpnFacility.connectCalls.size(); ++reported)
            out << "connect=" << world.vpnFacility.connectCalls.at(reported).serverAddress << Qt::endl;
    });
    watch.start(20);
    const auto input = quitWhenInputCloses(app);
    return app.exec();
}

// One entry of a com.canonical.dbusmenu layout: (ia{sv}av), the children as variants.
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
};

MenuEntry readEntry(const QDBusArgument &argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readEntry(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

} // namespace

// The stand-in for the desktop's watcher. Qt reads IsStatusNotifierHostRegistered through
// introspection, so it is a real exported property.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }

    // Each item as "service" (the bus name it gave, or the caller's when it gave a path).
    QStringList items;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        const QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        items << name;
        Q_EMIT StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString &) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
};

class TrayMenuDbusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void menuIsReadAndDrivenOverDbus();

private:
    QDBusConnection bus() const { return QDBusConnection(kBusName); }
    QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name) const;
    MenuEntry layout(const QString &service, const QString &path) const;

    QProcess m_xvfb;
    QProcess m_dbus;
    QString m_display;
    QString m_busAddress;
    StatusNotifierWatcher m_watcher;
};

void TrayMenuDbusTest::initTestCase()
{
    for (const char *tool : {"Xvfb", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(QLatin1String(tool))));
    }
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_xvfb.state() == QProcess::Running, m_xvfb.readAllStandardError().constData());
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());

    // A session bus of this test's own: nothing of the user's desktop sees the item.
    m_dbus.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(m_dbus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_dbus.canReadLine() || m_dbus.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_dbus.state() == QProcess::Running, m_dbus.readAllStandardError().constData());
    m_busAddress = QString::fromLatin1(m_dbus.readLine().trimmed());

    QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, kBusName);
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    QVERIFY(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                          | QDBusConnection::ExportAllProperties));
    QVERIFY(connection.registerService(kWatcherService));
}

void TrayMenuDbusTest::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(kBusName);
    stopChild(m_dbus, 5000);
    stopChild(m_xvfb, 5000);
}

QVariant TrayMenuDbusTest::property(const QString &service, const QString &path, const QString &interface,
                                    const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus().call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

MenuEntry TrayMenuDbusTest::layout(const QString &service, const QString &path) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                      QStringLiteral("GetLayout"));
    get << 0 << -1 << QStringList();
    const QDBusMessage reply = bus().call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    return readEntry(reply.arguments().at(1).value<QDBusArgument>());
}

void TrayMenuDbusTest::menuIsReadAndDrivenOverDbus()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    QVERIFY(child.waitForStarted());

    QStringList report;
    const auto readReport = [&] {
        report += QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QTRY_VERIFY_WITH_TIMEOUT((readReport(),
                              report.contains(QStringLiteral("ready")) || child.state() == QProcess::NotRunning),
                             30000);
    QVERIFY2(report.contains(QStringLiteral("ready")),
             qPrintable(report.join(QLatin1Char(' ')) + QLatin1Char('\n')
                        + QString::fromLocal8Bit(child.readAllStandardError())));
    const QString serverLine = report.filter(QStringLiteral("server=")).value(0);
    const QString serverName = serverLine.mid(serverLine.indexOf(QLatin1Char('=')) + 1);
    QVERIFY(!serverName.isEmpty());

    // The item registers with the watcher; its Menu names the dbusmenu object.
    QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.items.isEmpty(), 20000);
    const QString item = m_watcher.items.first();
    QString menuPath;
    QTRY_VERIFY_WITH_TIMEOUT((menuPath = property(item, QStringLiteral("/StatusNotifierItem"),
                                                  QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"))
                                             .value<QDBusObjectPath>()
                                             .path(),
                              !menuPath.isEmpty() && menuPath != QLatin1String("/NO_DBUSMENU")),
                             20000);

    const auto labels = [&] {
        QStringList out;
        for (const MenuEntry &entry : layout(item, menuPath).children) {
            if (entry.visible())
                out << entry.label() + (entry.enabled() ? QString() : QStringLiteral(" (off)"));
        }
        return out;
    };
    const QStringList expected{QStringLiteral("VPN disconnected (off)"), QStringLiteral("Connect"),
                               QStringLiteral("Server: ") + serverName + QStringLiteral(" (off)"),
                               QStringLiteral("Show Veln VPN"), QStringLiteral("Quit")};
    QTRY_COMPARE_WITH_TIMEOUT(labels(), expected, 10000);
    qInfo().noquote() << "menu:" << labels().join(QStringLiteral(" | "));

    // Choose "Connect" as a panel does: an Event "clicked" on its id.
    int connectId = 0;
    for (const MenuEntry &entry : layout(item, menuPath).children) {
        if (entry.label() == QLatin1String("Connect"))
            connectId = entry.id;
    }
    QVERIFY(connectId != 0);
    QDBusMessage click = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    click << connectId << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << uint(0);
    const QDBusMessage clicked = bus().call(click, QDBus::Block, 10000);
    QVERIFY2(clicked.type() == QDBusMessage::ReplyMessage, qPrintable(clicked.errorMessage()));

    // The app asks the facility for the tunnel, and the menu follows the connection.
    QTRY_VERIFY_WITH_TIMEOUT((readReport(), !report.filter(QStringLiteral("connect=")).isEmpty()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(labels().mid(0, 2),
                              (QStringList{QStringLiteral("VPN connected (off)"), QStringLiteral("Disconnect")}), 10000);
    qInfo().noquote() << "menu once connected:" << labels().join(QStringLiteral(" | "));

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
    TrayMenuDbusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray_menu_dbus.moc"
