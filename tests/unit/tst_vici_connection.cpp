#include "plugins/vici/vici_connection.h"
#include "support/fake_charon.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace veln;
using namespace veln::test;

namespace {

QByteArray answer(const QByteArray &key, const QByteArray &value)
{
    ViciMessage message;
    message.set(key, value);
    return ViciPacket{ViciPacket::CommandResponse, {}, message}.encode();
}

QByteArray eventSegment(const QByteArray &name, const QByteArray &key, const QByteArray &value)
{
    ViciMessage message;
    message.set(key, value);
    return ViciPacket{ViciPacket::Event, name, message}.encode();
}

QByteArray bare(ViciPacket::Type type)
{
    return ViciPacket{type, {}, {}}.encode();
}

// QCoro::waitFor() never returns for a task that throws: these end with the failure's text.
QCoro::Task<QString> failure(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

QCoro::Task<void> discard(QCoro::Task<ViciMessage> task)
{
    co_await task;
}

} // namespace

class TestViciConnection : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("charon.vici")); }

private Q_SLOTS:
    void requestsGoOneAtATimeAndEventsPassBetweenAnswers()
    {
        FakeCharon charon(path());
        charon.script = [](const ViciPacket &packet) {
            // An event slips in before each answer, as charon's log events do.
            return eventSegment("log", "msg", "working on " + packet.name) + answer("answer-to", packet.name);
        };
        ViciConnection connection;
        QCoro::waitFor(connection.open(path()));
        QSignalSpy events(&connection, &ViciConnection::eventReceived);
        auto first = connection.request("version");
        auto second = connection.request("list-conns");
        QCOMPARE(QCoro::waitFor(first).value("answer-to"), QByteArray("version"));
        QCOMPARE(QCoro::waitFor(second).value("answer-to"), QByteArray("list-conns"));
        QCOMPARE(charon.commands.size(), 2);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).at(1).value<ViciMessage>().value("msg"), QByteArray("working on list-conns"));
    }

    void streamedRequestsCollectTheirEvents()
    {
        FakeCharon charon(path());
        charon.script = [](const ViciPacket &) -> QByteArray {
            return eventSegment("list-sa", "n", "1") + eventSegment("ike-updown", "up", "yes")
                   + eventSegment("list-sa", "n", "2") + answer("success", "yes");
        };
        ViciConnection connection;
        QCoro::waitFor(connection.open(path()));
        QSignalSpy events(&connection, &ViciConnection::eventReceived);
        const QList<ViciMessage> items = QCoro::waitFor(connection.streamedRequest("list-sas", "list-sa", ViciMessage()));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1).value("n"), QByteArray("2"));
        QCOMPARE(events.size(), 1);          // the unrelated event still reaches listeners
        QCOMPARE(charon.commands.size(), 1); // register and unregister were confirmed around it
    }

    void refusalsAndLossesFailTheRequest_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown command") << "unknown-command"
                                         << "does not know the VICI command";
        QTest::newRow("unknown event") << "unknown-event"
                                       << "does not offer the VICI event";
        QTest::newRow("charon goes away") << "close"
                                          << "closed the VICI connection";
        QTest::newRow("malformed answer") << "garbage"
                                          << "malformed VICI message";
    }
    void refusalsAndLossesFailTheRequest()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        FakeCharon charon(path());
        charon.unknownEvents = {"ike-state-change"};
        charon.script = [&](const ViciPacket &packet) -> QByteArray {
            if (what == "unknown-command")
                return bare(ViciPacket::CommandUnknown);
            if (what == "garbage")
                return QByteArray("\0\0\0\2\1\x09", 6);
            Q_UNUSED(packet);
            QMetaObject::invokeMethod(
                &charon, [&] { charon.closeAll(); }, Qt::QueuedConnection);
            return {};
        };
        ViciConnection connection;
        QCoro::waitFor(connection.open(path()));
        QSignalSpy closed(&connection, &ViciConnection::closed);
        const QString text = what == "unknown-event"
                                 ? QCoro::waitFor(failure(connection.registerEvent("ike-state-change")))
                                 : QCoro::waitFor(failure(discard(connection.request("terminate"))));
        QVERIFY2(text.contains(expected), qPrintable(text));
        QCOMPARE(closed.size(), what == "close" || what == "garbage" ? 1 : 0);
    }

    void openingAMissingSocketSaysWhatToDo()
    {
        ViciConnection connection;
        const QString missing = m_dir.filePath(QStringLiteral("nobody-here.vici"));
        const QString text = QCoro::waitFor(failure(connection.open(missing)));
        QVERIFY2(text.contains(missing), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("not running")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("vpn.viciSocket")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestViciConnection)
#include "tst_vici_connection.moc"
