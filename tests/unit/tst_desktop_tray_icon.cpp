#include "desktop_tray_icon.h"
#include "support/fake_tray_icon_backend.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace veln;

namespace {

// One call on the tray icon: "initialise" (value: the tooltip), "show" ("connected" or
// "disconnected"), "setToolTip", "remove".
struct Call
{
    QString method;
    QString value;
};

// Icons that tell their names apart; "TrayConnected" can be made to be missing.
struct Icons
{
    bool connectedMissing = false;
    QHash<qint64, QString> names;

    DesktopTrayIcon::IconLookup lookup()
    {
        return [this](const QString &name) {
            if (connectedMissing && name == QLatin1String("TrayConnected"))
                return QIcon();
            QPixmap pixmap(22, 22);
            pixmap.fill(name == QLatin1String("TrayConnected") ? Qt::green : Qt::gray);
            QIcon icon(pixmap);
            names.insert(icon.cacheKey(), name);
            return icon;
        };
    }
    QString nameOf(const QIcon &icon) const
    {
        return icon.isNull() ? QStringLiteral("none") : names.value(icon.cacheKey());
    }
};

struct Fixture
{
    explicit Fixture(bool connectedIconMissing = false)
    {
        icons.connectedMissing = connectedIconMissing;
        auto fake = std::make_unique<FakeTrayIconBackend>();
        backend = fake.get();
        trayIcon = std::make_unique<DesktopTrayIcon>(nullptr, std::move(fake), icons.lookup());
    }

    void call(const Call &call)
    {
        if (call.method == QLatin1String("initialise"))
            trayIcon->initialise(call.value);
        else if (call.method == QLatin1String("show"))
            trayIcon->show(call.value == QLatin1String("connected") ? TrayStatus::Connected : TrayStatus::Disconnected);
        else if (call.method == QLatin1String("setToolTip"))
            trayIcon->setToolTip(call.value);
        else if (call.method == QLatin1String("remove"))
            trayIcon->remove();
        else
            QFAIL(qPrintable(QStringLiteral("no such call: ") + call.method));
    }

    // The tray icon's and its item's state, in one line.
    QString state() const
    {
        const auto status = trayIcon->currentStatus();
        return QStringLiteral("item=%1 observer=%2 status=%3 icon=%4 tooltip=%5 created=%6")
            .arg(trayIcon->hasStatusItem() && backend->exists   ? "yes"
                 : trayIcon->hasStatusItem() != backend->exists ? "MISMATCH"
                                                                : "no")
            .arg(trayIcon->hasAppearanceObserver() ? "yes" : "no")
            .arg(!status                            ? QStringLiteral("none")
                 : *status == TrayStatus::Connected ? QStringLiteral("connected")
                                                    : QStringLiteral("disconnected"))
            .arg(icons.nameOf(backend->icon))
            .arg(backend->toolTip.isEmpty() ? QStringLiteral("none") : backend->toolTip)
            .arg(backend->createCount);
    }

    Icons icons;
    FakeTrayIconBackend *backend = nullptr;
    std::unique_ptr<DesktopTrayIcon> trayIcon;
};

} // namespace

Q_DECLARE_METATYPE(QList<Call>)

class DesktopTrayIconTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void calls_data();
    void calls();
    void appearanceChangeReappliesTheIcon();
    void clickBringsTheWindowForward();
};

void DesktopTrayIconTest::calls_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("connectedIconMissing");

    const Call connected{"show", "connected"};
    const Call disconnected{"show", "disconnected"};

    QTest::newRow("fresh tray icon") << QList<Call>{}
                                     << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("initialise: empty item, observer")
        << QList<Call>{{"initialise", {}}} << "item=yes observer=yes status=none icon=none tooltip=none created=1"
        << false;
    QTest::newRow("initialise with tooltip")
        << QList<Call>{{"initialise", "Hello"}} << "item=yes observer=yes status=none icon=none tooltip=Hello created=1"
        << false;
    QTest::newRow("initialise twice creates one item, replaces tooltip")
        << QList<Call>{{"initialise", "A"}, {"initialise", "B"}, {"initialise", {}}}
        << "item=yes observer=yes status=none icon=none tooltip=B created=1" << false;
    QTest::newRow("show connected")
        << QList<Call>{{"initialise", {}}, connected}
        << "item=yes observer=yes status=connected icon=TrayConnected tooltip=none created=1" << false;
    QTest::newRow("show disconnected")
        << QList<Call>{{"initialise", {}}, connected, disconnected}
        << "item=yes observer=yes status=disconnected icon=TrayDisconnected tooltip=none created=1" << false;
    QTest::newRow("show before initialise: stored, nothing shown")
        << QList<Call>{connected} << "item=no observer=no status=connected icon=none tooltip=none created=0" << false;
    QTest::newRow("initialise after show: item stays empty")
        << QList<Call>{connected, {"initialise", {}}}
        << "item=yes observer=yes status=connected icon=none tooltip=none created=1" << false;
    QTest::newRow("setToolTip") << QList<Call>{{"initialise", {}}, {"setToolTip", "Connected"}}
                                << "item=yes observer=yes status=none icon=none tooltip=Connected created=1" << false;
    QTest::newRow("setToolTip before initialise: nothing shown")
        << QList<Call>{{"setToolTip", "Early"}} << "item=no observer=no status=none icon=none tooltip=none created=0"
        << false;
    QTest::newRow("remove: back to created")
        << QList<Call>{{"initialise", "T"}, connected, {"remove", {}}}
        << "item=no observer=no status=none icon=none tooltip=none created=1" << false;
    QTest::newRow("initialise after remove makes a new item")
        << QList<Call>{{"initialise", {}}, {"remove", {}}, {"initialise", {}}}
        << "item=yes observer=yes status=none icon=none tooltip=none created=2" << false;
    QTest::newRow("missing image keeps the previous icon, status still stored")
        << QList<Call>{{"initialise", {}}, disconnected, connected}
        << "item=yes observer=yes status=connected icon=TrayDisconnected tooltip=none created=1" << true;
}

void DesktopTrayIconTest::calls()
{
    QFETCH(QList<Call>, calls);
    QFETCH(QString, state);
    QFETCH(bool, connectedIconMissing);

    Fixture fixture(connectedIconMissing);
    for (const Call &call : calls)
        fixture.call(call);
    QCOMPARE(fixture.state(), state);
}

void DesktopTrayIconTest::appearanceChangeReappliesTheIcon()
{
    Fixture fixture;
    fixture.trayIcon->initialise();
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);

    // Before any status: nothing to re-apply.
    QGuiApplication::setPalette(dark);
    QCOMPARE(fixture.backend->setIconCount, 0);

    fixture.trayIcon->show(TrayStatus::Connected);
    QCOMPARE(fixture.backend->setIconCount, 1);
    QGuiApplication::setPalette(original);
    QCOMPARE(fixture.backend->setIconCount, 2);
    QCOMPARE(fixture.icons.nameOf(fixture.backend->icon), QStringLiteral("TrayConnected"));

    // After remove() the observer is gone.
    fixture.trayIcon->remove();
    QGuiApplication::setPalette(dark);
    QCOMPARE(fixture.backend->setIconCount, 2);
    QGuiApplication::setPalette(original);
}

void DesktopTrayIconTest::clickBringsTheWindowForward()
{
    QWindow main;
    main.resize(200, 200);
    main.show();
    QWindow other;
    other.resize(200, 200);
    other.show();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

    auto fake = std::make_unique<FakeTrayIconBackend>();
    FakeTrayIconBackend *backend = fake.get();
    DesktopTrayIcon trayIcon(&main, std::move(fake));
    QSignalSpy activated(&trayIcon, &TrayIcon::activated);
    backend->click();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
    QCOMPARE(activated.size(), 1);

    // A minimised window comes back too.
    main.showMinimized();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
    backend->click();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
    QVERIFY(!(main.windowState() & Qt::WindowMinimized));

    // The menu's "Show Veln VPN" does what a click does; every choice reaches the client.
    QSignalSpy triggered(&trayIcon, &TrayIcon::triggered);
    main.showMinimized();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
    backend->choose(TrayAction::ShowWindow);
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
    backend->choose(TrayAction::Connect);
    QCOMPARE(triggered.size(), 2);
    QCOMPARE(triggered.at(0).at(0).value<TrayAction>(), TrayAction::ShowWindow);
    QCOMPARE(triggered.at(1).at(0).value<TrayAction>(), TrayAction::Connect);
    QCOMPARE(activated.size(), 2); // the menu is not a click on the icon
    QCOMPARE(QGuiApplication::focusWindow(), &main);
}

QTEST_MAIN(DesktopTrayIconTest)
#include "tst_desktop_tray_icon.moc"
