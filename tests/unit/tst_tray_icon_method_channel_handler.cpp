#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/fake_tray_icon_backend.h"
#include "tray_icon_method_channel_handler.h"

#include <QCborMap>
#include <QCoroTask>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <QWindow>

using namespace veln;

namespace {

struct Call
{
    QString method;
    QCborValue arguments;
};

QCborValue map(std::initializer_list<std::pair<QString, QCborValue>> entries)
{
    QCborMap result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

QString describe(const MethodReply &reply)
{
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        return reply.value.isUndefined() || reply.value.isNull() ? QStringLiteral("success")
                                                                 : QStringLiteral("success:") + reply.value.toDiagnosticNotation();
    case MethodReply::Kind::Error:
        return QStringLiteral("error:%1:%2%3")
            .arg(reply.code, reply.message,
                 reply.details.isUndefined() || reply.details.isNull() ? QString() : QStringLiteral(":details"));
    case MethodReply::Kind::NotImplemented:
        break;
    }
    return QStringLiteral("notImplemented");
}

// Icons that tell their names apart; "TrayConnected" can be made to be missing.
struct Icons
{
    bool connectedMissing = false;
    QHash<qint64, QString> names;

    TrayIconMethodChannelHandler::IconLookup lookup()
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
    QString nameOf(const QIcon &icon) const { return icon.isNull() ? QStringLiteral("none") : names.value(icon.cacheKey()); }
};

struct Fixture
{
    explicit Fixture(bool connectedIconMissing = false)
    {
        icons.connectedMissing = connectedIconMissing;
        auto fake = std::make_unique<FakeTrayIconBackend>();
        backend = fake.get();
        handler = std::make_unique<TrayIconMethodChannelHandler>(nullptr, std::move(fake), icons.lookup());
        handler->registerChannel(&messenger);
    }

    MethodReply call(const QString &method, const QCborValue &arguments = {})
    {
        return QCoro::waitFor(channel.call(method, arguments));
    }

    // The handler's and the tray item's state, in one line.
    QString state() const
    {
        const auto status = handler->currentStatus();
        return QStringLiteral("item=%1 observer=%2 status=%3 icon=%4 tooltip=%5 created=%6")
            .arg(handler->hasStatusItem() && backend->exists ? "yes" : handler->hasStatusItem() != backend->exists ? "MISMATCH" : "no")
            .arg(handler->hasAppearanceObserver() ? "yes" : "no")
            .arg(status ? trayStatusRaw(*status) : QStringLiteral("none"))
            .arg(icons.nameOf(backend->icon))
            .arg(backend->toolTip.isEmpty() ? QStringLiteral("none") : backend->toolTip)
            .arg(backend->createCount);
    }

    Icons icons;
    BinaryMessenger messenger;
    MethodChannel channel{TrayIconMethodChannelHandler::channelName, &messenger};
    FakeTrayIconBackend *backend = nullptr;
    std::unique_ptr<TrayIconMethodChannelHandler> handler;
};

} // namespace

Q_DECLARE_METATYPE(QList<Call>)

class TrayIconMethodChannelHandlerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void calls_data();
    void calls();
    void unavailableOnceTheHandlerIsGone();
    void callQueuedBeforeTheHandlerWentIsStillAnswered();
    void appearanceChangeReappliesTheIcon();
    void clickBringsTheWindowForward();
};

void TrayIconMethodChannelHandlerTest::calls_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("connectedIconMissing");

    const QString ok = QStringLiteral("success");
    const QString badStatus = QStringLiteral("error:INVALID_ARGUMENT:Expected status argument");
    const QString badTooltip = QStringLiteral("error:INVALID_ARGUMENT:Expected tooltip argument");
    const QCborValue connected = map({{"status", "connected"}});
    const QCborValue disconnected = map({{"status", "disconnected"}});

    QTest::newRow("fresh handler") << QList<Call>{} << QStringList{}
                                   << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("initialize: empty item, observer")
        << QList<Call>{{"initialize", {}}} << QStringList{ok}
        << "item=yes observer=yes status=none icon=none tooltip=none created=1" << false;
    QTest::newRow("initialize with tooltip")
        << QList<Call>{{"initialize", map({{"tooltip", "Hello"}})}} << QStringList{ok}
        << "item=yes observer=yes status=none icon=none tooltip=Hello created=1" << false;
    QTest::newRow("initialize twice creates one item, replaces tooltip")
        << QList<Call>{{"initialize", map({{"tooltip", "A"}})}, {"initialize", map({{"tooltip", "B"}})}, {"initialize", {}}}
        << QStringList{ok, ok, ok} << "item=yes observer=yes status=none icon=none tooltip=B created=1" << false;
    QTest::newRow("initialize ignores odd arguments")
        << QList<Call>{{"initialize", 42}, {"initialize", map({{"tooltip", 7}})}} << QStringList{ok, ok}
        << "item=yes observer=yes status=none icon=none tooltip=none created=1" << false;
    QTest::newRow("setStatus connected")
        << QList<Call>{{"initialize", {}}, {"setStatus", connected}} << QStringList{ok, ok}
        << "item=yes observer=yes status=connected icon=TrayConnected tooltip=none created=1" << false;
    QTest::newRow("setStatus disconnected")
        << QList<Call>{{"initialize", {}}, {"setStatus", connected}, {"setStatus", disconnected}} << QStringList{ok, ok, ok}
        << "item=yes observer=yes status=disconnected icon=TrayDisconnected tooltip=none created=1" << false;
    QTest::newRow("setStatus letter case differs: rejected, nothing changes")
        << QList<Call>{{"initialize", {}}, {"setStatus", connected}, {"setStatus", map({{"status", "Disconnected"}})}}
        << QStringList{ok, ok, badStatus}
        << "item=yes observer=yes status=connected icon=TrayConnected tooltip=none created=1" << false;
    QTest::newRow("setStatus unknown text")
        << QList<Call>{{"initialize", {}}, {"setStatus", map({{"status", "connecting"}})}} << QStringList{ok, badStatus}
        << "item=yes observer=yes status=none icon=none tooltip=none created=1" << false;
    QTest::newRow("setStatus without arguments") << QList<Call>{{"setStatus", {}}} << QStringList{badStatus}
                                                 << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("setStatus with a bare text") << QList<Call>{{"setStatus", "connected"}} << QStringList{badStatus}
                                                << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("setStatus with a number") << QList<Call>{{"setStatus", map({{"status", 1}})}} << QStringList{badStatus}
                                             << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("setStatus without key") << QList<Call>{{"setStatus", map({{"state", "connected"}})}} << QStringList{badStatus}
                                           << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("setStatus before initialize: stored, nothing shown")
        << QList<Call>{{"setStatus", connected}} << QStringList{ok}
        << "item=no observer=no status=connected icon=none tooltip=none created=0" << false;
    QTest::newRow("initialize after setStatus: item stays empty")
        << QList<Call>{{"setStatus", connected}, {"initialize", {}}} << QStringList{ok, ok}
        << "item=yes observer=yes status=connected icon=none tooltip=none created=1" << false;
    QTest::newRow("setTooltip")
        << QList<Call>{{"initialize", {}}, {"setTooltip", map({{"tooltip", "Connected"}})}} << QStringList{ok, ok}
        << "item=yes observer=yes status=none icon=none tooltip=Connected created=1" << false;
    QTest::newRow("setTooltip before initialize: success, nothing shown")
        << QList<Call>{{"setTooltip", map({{"tooltip", "Early"}})}} << QStringList{ok}
        << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("setTooltip with a number")
        << QList<Call>{{"initialize", {}}, {"setTooltip", map({{"tooltip", 5}})}} << QStringList{ok, badTooltip}
        << "item=yes observer=yes status=none icon=none tooltip=none created=1" << false;
    QTest::newRow("setTooltip not a map") << QList<Call>{{"setTooltip", "text"}} << QStringList{badTooltip}
                                          << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("setTooltip missing") << QList<Call>{{"setTooltip", map({})}} << QStringList{badTooltip}
                                        << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("remove: back to created")
        << QList<Call>{{"initialize", map({{"tooltip", "T"}})}, {"setStatus", connected}, {"remove", {}}}
        << QStringList{ok, ok, ok} << "item=no observer=no status=none icon=none tooltip=none created=1" << false;
    QTest::newRow("initialize after remove makes a new item")
        << QList<Call>{{"initialize", {}}, {"remove", {}}, {"initialize", {}}} << QStringList{ok, ok, ok}
        << "item=yes observer=yes status=none icon=none tooltip=none created=2" << false;
    QTest::newRow("unknown method") << QList<Call>{{"hide", {}}, {"SetStatus", connected}}
                                    << QStringList{"notImplemented", "notImplemented"}
                                    << "item=no observer=no status=none icon=none tooltip=none created=0" << false;
    QTest::newRow("missing image keeps the previous icon, status still stored")
        << QList<Call>{{"initialize", {}}, {"setStatus", disconnected}, {"setStatus", connected}} << QStringList{ok, ok, ok}
        << "item=yes observer=yes status=connected icon=TrayDisconnected tooltip=none created=1" << true;
}

void TrayIconMethodChannelHandlerTest::calls()
{
    QFETCH(QList<Call>, calls);
    QFETCH(QStringList, replies);
    QFETCH(QString, state);
    QFETCH(bool, connectedIconMissing);

    Fixture fixture(connectedIconMissing);
    QStringList actual;
    for (const Call &call : calls)
        actual.append(describe(fixture.call(call.method, call.arguments)));
    QCOMPARE(actual, replies);
    QCOMPARE(fixture.state(), state);
}

void TrayIconMethodChannelHandlerTest::unavailableOnceTheHandlerIsGone()
{
    Fixture fixture;
    QCOMPARE(describe(fixture.call(QStringLiteral("initialize"))), QStringLiteral("success"));
    fixture.handler.reset();
    for (const QString &method : {QStringLiteral("initialize"), QStringLiteral("setStatus"), QStringLiteral("bogus")})
        QCOMPARE(describe(fixture.call(method, map({{"status", "connected"}}))),
                 QStringLiteral("error:UNAVAILABLE:Handler deallocated"));
}

void TrayIconMethodChannelHandlerTest::callQueuedBeforeTheHandlerWentIsStillAnswered()
{
    Fixture fixture;
    QCoro::Task<MethodReply> pending = fixture.channel.call(QStringLiteral("initialize"));
    // Let the messenger hand the call over; the handler then schedules its work.
    QCoreApplication::processEvents();
    fixture.handler.reset();
    QTRY_VERIFY(pending.isReady());
    QCOMPARE(describe(QCoro::waitFor(pending)), QStringLiteral("error:UNAVAILABLE:Handler deallocated"));
}

void TrayIconMethodChannelHandlerTest::appearanceChangeReappliesTheIcon()
{
    Fixture fixture;
    fixture.call(QStringLiteral("initialize"));
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);

    // Before any status: nothing to re-apply.
    QGuiApplication::setPalette(dark);
    QCOMPARE(fixture.backend->setIconCount, 0);

    fixture.call(QStringLiteral("setStatus"), map({{"status", "connected"}}));
    QCOMPARE(fixture.backend->setIconCount, 1);
    QGuiApplication::setPalette(original);
    QCOMPARE(fixture.backend->setIconCount, 2);
    QCOMPARE(fixture.icons.nameOf(fixture.backend->icon), QStringLiteral("TrayConnected"));

    // After "remove" the observer is gone.
    fixture.call(QStringLiteral("remove"));
    QGuiApplication::setPalette(dark);
    QCOMPARE(fixture.backend->setIconCount, 2);
    QGuiApplication::setPalette(original);
}

void TrayIconMethodChannelHandlerTest::clickBringsTheWindowForward()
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
    TrayIconMethodChannelHandler handler(&main, std::move(fake));
    backend->click();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);

    // A minimised window comes back too.
    main.showMinimized();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
    backend->click();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
    QVERIFY(!(main.windowState() & Qt::WindowMinimized));
}

QTEST_MAIN(TrayIconMethodChannelHandlerTest)
#include "tst_tray_icon_method_channel_handler.moc"
