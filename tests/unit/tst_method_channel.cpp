#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/await.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroTask>
#include <QtTest>

using namespace veln;

using veln::test::await;

class TestMethodChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codecRoundTrips_data()
    {
        QTest::addColumn<QCborValue>("value");
        QTest::newRow("null") << QCborValue(nullptr);
        QTest::newRow("bool") << QCborValue(true);
        QTest::newRow("int") << QCborValue(qint64(9007199254740993)); // beyond a double's exact range
        QTest::newRow("negative int") << QCborValue(-42);
        QTest::newRow("double") << QCborValue(2.5);
        QTest::newRow("text") << QCborValue(QStringLiteral("Verbunden ✓"));
        QTest::newRow("list") << QCborValue(QCborArray{1, QStringLiteral("two"), false});
        QTest::newRow("map") << QCborValue(QCborMap{{QStringLiteral("status"), QStringLiteral("connected")}});
        QTest::newRow("nested") << QCborValue(QCborMap{
            {QStringLiteral("list"), QCborArray{QCborMap{{QStringLiteral("k"), 1.5}}, QCborValue(nullptr)}}});
    }
    void codecRoundTrips()
    {
        QFETCH(QCborValue, value);
        const std::optional<MethodCall> call = MethodCodec::decodeCall(MethodCodec::encodeCall({QStringLiteral("m"), value}));
        QVERIFY(call);
        QCOMPARE(call->method, QStringLiteral("m"));
        QCOMPARE(call->arguments, value);
        const MethodReply reply = MethodCodec::decodeReply(MethodCodec::encodeReply(MethodReply::success(value)));
        QCOMPARE(reply.kind, MethodReply::Kind::Success);
        QCOMPARE(reply.value, value);
    }

    void malformedCallsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A map whose second value is cut short: the parser stops with a key and no value.
        QTest::newRow("truncated map") << QByteArray::fromBase64("omZ0ZW9taWhkp6c=");
        QTest::newRow("truncated call") << MethodCodec::encodeCall({QStringLiteral("show"), QCborMap{{1, 2}}}).chopped(1);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a map") << QCborValue(QCborArray{QStringLiteral("method"), 1}).toCbor();
        QTest::newRow("method not text") << QCborValue(QCborMap{{QStringLiteral("method"), 7}}).toCbor();
        QTest::newRow("trailing bytes") << MethodCodec::encodeCall({QStringLiteral("show"), {}}) + QByteArray("\x01");
    }
    void malformedCallsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!MethodCodec::decodeCall(bytes));

        // The handler never sees it; the sender gets an error rather than silence.
        BinaryMessenger messenger;
        MethodChannel host(QStringLiteral("test/strict"), &messenger);
        bool handlerRan = false;
        host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
            handlerRan = true;
            result.success();
        });
        QByteArray answer;
        bool answered = false;
        messenger.send(QStringLiteral("test/strict"), bytes, [&](const QByteArray &reply) {
            answer = reply;
            answered = true;
        });
        QTRY_VERIFY(answered);
        QVERIFY(!handlerRan);
        const MethodReply reply = MethodCodec::decodeReply(answer);
        QCOMPARE(reply.kind, MethodReply::Kind::Error);
        QCOMPARE(reply.code, QStringLiteral("CODEC_ERROR"));
    }

    void malformedRepliesAreCodecErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated map") << QByteArray::fromBase64("omZ0ZW9taWhkp6c=");
        QTest::newRow("truncated success") << MethodCodec::encodeReply(MethodReply::success(QStringLiteral("ok"))).chopped(1);
        QTest::newRow("success without value") << QCborValue(QCborArray{0}).toCbor();
        QTest::newRow("error without message") << QCborValue(QCborArray{1, QStringLiteral("E")}).toCbor();
        QTest::newRow("unknown tag") << QCborValue(QCborArray{2, 1}).toCbor();
        QTest::newRow("tag as text") << QCborValue(QCborArray{QStringLiteral("0"), 1}).toCbor();
        // A double far beyond qint64 as the tag (found by fuzzing: converting it is undefined).
        QTest::newRow("tag as huge double") << QByteArray::fromBase64("gvv4AD8AAAAAAAA=");
    }
    void malformedRepliesAreCodecErrors()
    {
        QFETCH(QByteArray, bytes);
        const MethodReply reply = MethodCodec::decodeReply(bytes);
        QCOMPARE(reply.kind, MethodReply::Kind::Error);
        QCOMPARE(reply.code, QStringLiteral("CODEC_ERROR"));
    }

    void eachReplyKindReachesTheCaller()
    {
        BinaryMessenger messenger;
        MethodChannel host(QStringLiteral("test/channel"), &messenger);
        host.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
            if (call.method == QLatin1String("ok"))
                result.success(call.arguments.toMap().value(QStringLiteral("x")));
            else if (call.method == QLatin1String("bad"))
                result.error(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Missing x"), QCborValue(7));
            else
                result.notImplemented();
        });
        MethodChannel client(QStringLiteral("test/channel"), &messenger);

        const MethodReply ok = await(client.call(QStringLiteral("ok"), QCborMap{{QStringLiteral("x"), 3}}));
        QCOMPARE(ok.kind, MethodReply::Kind::Success);
        QCOMPARE(ok.value.toInteger(), 3);

        const MethodReply bad = await(client.call(QStringLiteral("bad")));
        QCOMPARE(bad.kind, MethodReply::Kind::Error);
        QCOMPARE(bad.code, QStringLiteral("INVALID_ARGUMENT"));
        QCOMPARE(bad.message, QStringLiteral("Missing x"));
        QCOMPARE(bad.details.toInteger(), 7);

        QCOMPARE(await(client.call(QStringLiteral("other"))).kind, MethodReply::Kind::NotImplemented);
        QVERIFY_THROWS_EXCEPTION(PlatformException, await(client.invokeMethod(QStringLiteral("bad"))));
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, await(client.invokeMethod(QStringLiteral("other"))));
    }

    void channelWithoutHandlerAnswersNotImplemented()
    {
        BinaryMessenger messenger;
        MethodChannel client(QStringLiteral("nobody/listens"), &messenger);
        QCOMPARE(await(client.call(QStringLiteral("anything"))).kind, MethodReply::Kind::NotImplemented);
    }

    // A call nobody will ever answer ends "not implemented" instead of waiting for ever: the
    // messenger went away before delivering it, or the handler dropped its reply unanswered.
    void anAnswerThatCannotComeEndsNotImplemented_data()
    {
        QTest::addColumn<bool>("messengerGoes");
        QTest::newRow("messenger destroyed before delivery") << true;
        QTest::newRow("handler drops the reply") << false;
    }
    void anAnswerThatCannotComeEndsNotImplemented()
    {
        QFETCH(bool, messengerGoes);
        auto messenger = std::make_unique<BinaryMessenger>();
        MethodChannel host(QStringLiteral("test/drops"), messenger.get());
        host.setMethodCallHandler([](const MethodCall &, const MethodResult &) {});
        MethodChannel client(QStringLiteral("test/drops"), messenger.get());
        auto task = client.call(QStringLiteral("m"));
        if (messengerGoes)
            messenger.reset();
        QVERIFY(QTest::qWaitFor([&] { return task.isReady(); }, 2000));
        QCOMPARE(await(std::move(task)).kind, MethodReply::Kind::NotImplemented);
    }

    void handlerRunsLaterAndMayReplyLater()
    {
        BinaryMessenger messenger;
        MethodChannel host(QStringLiteral("test/later"), &messenger);
        bool handlerRan = false;
        host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
            handlerRan = true;
            // The result is captured by value: the handler's reference is gone by the time the
            // timer fires, 20 ms after the handler has returned.
            QTimer::singleShot(20, [result] { result.success(QStringLiteral("late")); });
        });
        MethodChannel client(QStringLiteral("test/later"), &messenger);
        auto task = client.invokeMethod(QStringLiteral("m"));
        QVERIFY2(!handlerRan, "the handler must not run inside the caller's send");
        QCOMPARE(await(std::move(task)).toString(), QStringLiteral("late"));
        QVERIFY(handlerRan);
    }
};

// A core application without a GUI is enough, as the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
