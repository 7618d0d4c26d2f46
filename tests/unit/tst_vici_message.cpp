#include "plugins/vici/vici_message.h"
#include "plugins/vici/vici_packet.h"

#include <QTest>

using namespace veln;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

ViciMessage connectionMessage()
{
    ViciMessage message;
    ViciMessage &conn = message.section("Veln VPN");
    conn.set("version", "2");
    conn.setList("remote_addrs", {"192.0.2.1"});
    conn.section("local-eap").set("eap_id", "alice");
    conn.section("children").section("Veln VPN").setList("remote_ts", {"0.0.0.0/0", "::/0"});
    conn.setList("empty", {});
    conn.set("binary", bytes({0, 1, 2, 255}));
    return message;
}

} // namespace

class TestViciMessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encodesTheWireForm()
    {
        ViciMessage message;
        message.set("a", "xy");
        message.setList("l", {"1"});
        message.section("s").set("k", "");
        const QByteArray expected =
            bytes({3, 1, 'a', 0, 2, 'x', 'y', 4, 1, 'l', 5, 0, 1, '1', 6, 1, 1, 's', 3, 1, 'k', 0, 0, 2});
        QCOMPARE(message.encode(), expected);
    }

    void roundTrips_data()
    {
        QTest::addColumn<ViciMessage>("message");
        QTest::newRow("empty") << ViciMessage();
        ViciMessage one;
        one.set("success", "yes");
        QTest::newRow("one value") << one;
        QTest::newRow("nested sections, lists, binary") << connectionMessage();
        ViciMessage large;
        large.set("data", QByteArray(65535, 'p'));
        QTest::newRow("largest value") << large;
    }
    void roundTrips()
    {
        QFETCH(ViciMessage, message);
        const ViciMessage decoded = ViciMessage::decode(message.encode());
        QVERIFY(decoded == message);
        QCOMPARE(decoded.encode(), message.encode());
    }

    void readsValuesListsAndSections()
    {
        const ViciMessage decoded = ViciMessage::decode(connectionMessage().encode());
        const ViciMessage *conn = decoded.findSection("Veln VPN");
        QVERIFY(conn);
        QCOMPARE(conn->names(), (QByteArrayList{"version", "remote_addrs", "local-eap", "children", "empty", "binary"}));
        QCOMPARE(conn->value("version"), QByteArray("2"));
        QCOMPARE(conn->list("remote_addrs"), QByteArrayList{"192.0.2.1"});
        QCOMPARE(conn->kind("empty"), ViciMessage::Kind::List);
        QCOMPARE(conn->findSection("children")->findSection("Veln VPN")->list("remote_ts").size(), 2);
        // Asking for the wrong kind gives nothing rather than a wrong value.
        QVERIFY(conn->value("remote_addrs").isEmpty());
        QVERIFY(!conn->findSection("version"));
        QVERIFY(!decoded.contains("up"));
    }

    // charon never repeats a name within a section, but a peer may: the later element wins
    // whole, and what was decoded encodes back to what it holds.
    void aRepeatedNameTakesTheLaterElement_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("value, then a list")
            << bytes({3, 1, 'a', 0, 1, 'x', 4, 1, 'a', 5, 0, 1, 'y', 6}) << bytes({4, 1, 'a', 5, 0, 1, 'y', 6});
        QTest::newRow("section, then a list")
            << bytes({1, 1, 'a', 3, 1, 'k', 0, 1, 'v', 2, 4, 1, 'a', 6}) << bytes({4, 1, 'a', 6});
        QTest::newRow("list, then a value")
            << bytes({4, 1, 'a', 5, 0, 1, 'y', 6, 3, 1, 'a', 0, 1, 'x'}) << bytes({3, 1, 'a', 0, 1, 'x'});
        QTest::newRow("value, then a section") << bytes({3, 1, 'a', 0, 1, 'x', 1, 1, 'a', 2}) << bytes({1, 1, 'a', 2});
    }

    void aRepeatedNameTakesTheLaterElement()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, kept);
        const ViciMessage decoded = ViciMessage::decode(wire);
        QCOMPARE(decoded.encode(), kept);
        QVERIFY(decoded == ViciMessage::decode(kept));
    }

    void rejectsMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("unknown element") << bytes({9});
        QTest::newRow("element type zero") << bytes({0});
        QTest::newRow("name truncated") << bytes({3, 5, 'a'});
        QTest::newRow("empty name") << bytes({3, 0, 0, 0});
        QTest::newRow("value length missing") << bytes({3, 1, 'a', 0});
        QTest::newRow("value truncated") << bytes({3, 1, 'a', 0, 3, 'x'});
        QTest::newRow("section never closed") << bytes({1, 1, 's'});
        QTest::newRow("section end at top") << bytes({2});
        QTest::newRow("list never closed") << bytes({4, 1, 'l', 5, 0, 0});
        QTest::newRow("item outside list") << bytes({5, 0, 0});
        QTest::newRow("list end outside list") << bytes({6});
        QTest::newRow("key-value inside list") << bytes({4, 1, 'l', 3, 1, 'a', 0, 0, 6});
        QTest::newRow("section inside list") << bytes({4, 1, 'l', 1, 1, 's', 2, 6});
    }
    void rejectsMalformedMessages()
    {
        QFETCH(QByteArray, wire);
        QVERIFY_THROWS_EXCEPTION(ViciProtocolError, ViciMessage::decode(wire));
    }

    void boundsTheNestingOfSections_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the bound") << ViciMessage::maxDepth << true;
        QTest::newRow("one below the bound") << ViciMessage::maxDepth - 1 << true;
        QTest::newRow("one beyond the bound") << ViciMessage::maxDepth + 1 << false;
        // What fits in one allowed segment: deep enough to exhaust the stack if it were decoded.
        QTest::newRow("a segment of nothing but sections") << int(ViciPacket::maxSegment / 4) << false;
    }
    void boundsTheNestingOfSections()
    {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        QByteArray wire;
        for (int i = 0; i < depth; ++i)
            wire += bytes({1, 1, 's'});
        wire += bytes({3, 1, 'k', 0, 1, 'v'});
        const QByteArray closed = wire + QByteArray(depth, char(2));
        if (!accepted) {
            QVERIFY_THROWS_EXCEPTION(ViciProtocolError, ViciMessage::decode(closed));
            // Left open, the sections are unwound by the error as well.
            QVERIFY_THROWS_EXCEPTION(ViciProtocolError, ViciMessage::decode(wire));
            return;
        }
        const ViciMessage decoded = ViciMessage::decode(closed);
        const ViciMessage *section = &decoded;
        for (int i = 0; i < depth; ++i)
            section = section->findSection("s");
        QVERIFY(section);
        QCOMPARE(section->value("k"), QByteArray("v"));
        QCOMPARE(decoded.encode(), closed);
    }

    void looksUpAmongManyNames()
    {
        // About as many distinct keys as one segment carries (two-byte names); each must be
        // found, and the last value of a repeated name wins.
        const auto name = [](int i) { return bytes({1 + i / 250, 1 + i % 250}); };
        const int count = 60000;
        QByteArray wire;
        for (int i = 0; i < count; ++i)
            wire += bytes({3, 2}) + name(i) + bytes({0, 1, 'a' + i % 26});
        wire += bytes({3, 2}) + name(0) + bytes({0, 1, 'z'});
        QVERIFY(wire.size() < ViciPacket::maxSegment);
        const ViciMessage decoded = ViciMessage::decode(wire);
        QCOMPARE(decoded.names().size(), count);
        QCOMPARE(decoded.value(name(0)), QByteArray("z"));
        for (int i = 1; i < count; ++i)
            QCOMPARE(decoded.value(name(i)), QByteArray(1, char('a' + i % 26)));
        QCOMPARE(decoded.names().first(), name(0));
        QCOMPARE(decoded.names().last(), name(count - 1));
    }

    void readsManySmallSegmentsFromOneChunk()
    {
        // A chunk of back-to-back confirmations yields each in order.
        const QByteArray confirm = ViciPacket{ViciPacket::EventConfirm, {}, {}}.encode();
        const int count = int(ViciPacket::maxSegment / confirm.size());
        ViciPacketReader reader;
        reader.feed(confirm.repeated(count) + confirm.left(2));
        int taken = 0;
        while (reader.hasPacket()) {
            QCOMPARE(int(reader.take().type), int(ViciPacket::EventConfirm));
            ++taken;
        }
        QCOMPARE(taken, count);
        reader.feed(confirm.mid(2));
        QVERIFY(reader.hasPacket());
    }

    void refusesWhatTheWireCannotCarry_data()
    {
        QTest::addColumn<ViciMessage>("message");
        ViciMessage longValue;
        longValue.set("data", QByteArray(65536, 'x'));
        QTest::newRow("value above 65535 bytes") << longValue;
        ViciMessage longName;
        longName.set(QByteArray(256, 'n'), "v");
        QTest::newRow("name above 255 bytes") << longName;
        ViciMessage emptyName;
        emptyName.setList("", {});
        QTest::newRow("empty name") << emptyName;
    }
    void refusesWhatTheWireCannotCarry()
    {
        QFETCH(ViciMessage, message);
        QVERIFY_THROWS_EXCEPTION(ViciProtocolError, message.encode());
    }

    void packetsRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("withMessage");
        QTest::newRow("command request") << int(ViciPacket::CommandRequest) << QByteArray("load-conn") << true;
        QTest::newRow("command response") << int(ViciPacket::CommandResponse) << QByteArray() << true;
        QTest::newRow("command unknown") << int(ViciPacket::CommandUnknown) << QByteArray() << false;
        QTest::newRow("event register") << int(ViciPacket::EventRegister) << QByteArray("ike-updown") << false;
        QTest::newRow("event unregister") << int(ViciPacket::EventUnregister) << QByteArray("log") << false;
        QTest::newRow("event confirm") << int(ViciPacket::EventConfirm) << QByteArray() << false;
        QTest::newRow("event unknown") << int(ViciPacket::EventUnknown) << QByteArray() << false;
        QTest::newRow("event") << int(ViciPacket::Event) << QByteArray("child-updown") << true;
    }
    void packetsRoundTrip()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        QFETCH(bool, withMessage);
        ViciPacket packet{ViciPacket::Type(type), name, withMessage ? connectionMessage() : ViciMessage()};
        const QByteArray segment = packet.encode();
        // Fed one byte at a time, the reader still yields exactly one packet.
        ViciPacketReader reader;
        for (char c : segment) {
            QVERIFY(!reader.hasPacket());
            reader.feed(QByteArray(1, c));
        }
        QVERIFY(reader.hasPacket());
        const ViciPacket decoded = reader.take();
        QVERIFY(!reader.hasPacket());
        QCOMPARE(int(decoded.type), type);
        QCOMPARE(decoded.name, name);
        QVERIFY(decoded.message == packet.message);
    }

    void readsSeveralPacketsFromOneChunk()
    {
        ViciPacket confirm{ViciPacket::EventConfirm, {}, {}};
        ViciMessage up;
        up.set("up", "yes");
        ViciPacket event{ViciPacket::Event, "ike-updown", up};
        ViciPacketReader reader;
        reader.feed(confirm.encode() + event.encode() + event.encode().left(3));
        QCOMPARE(int(reader.take().type), int(ViciPacket::EventConfirm));
        QCOMPARE(reader.take().message.value("up"), QByteArray("yes"));
        QVERIFY(!reader.hasPacket());
    }

    void rejectsMalformedSegments_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("zero length") << bytes({0, 0, 0, 0});
        QTest::newRow("length above 512 KiB") << bytes({0, 8, 0, 1});
        QTest::newRow("unknown packet type") << bytes({0, 0, 0, 1, 8});
        QTest::newRow("name length beyond packet") << bytes({0, 0, 0, 3, 7, 5, 'e'});
        QTest::newRow("empty event name") << bytes({0, 0, 0, 2, 7, 0});
        QTest::newRow("confirm with trailing bytes") << bytes({0, 0, 0, 2, 5, 1});
        QTest::newRow("response with bad message") << bytes({0, 0, 0, 2, 1, 9});
    }
    void rejectsMalformedSegments()
    {
        QFETCH(QByteArray, wire);
        ViciPacketReader reader;
        QVERIFY_THROWS_EXCEPTION(ViciProtocolError, reader.feed(wire));
    }
};

QTEST_GUILESS_MAIN(TestViciMessage)
#include "tst_vici_message.moc"
