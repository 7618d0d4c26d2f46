// Notices: dropped without a messenger, shown one after another in the order asked for.
#include "theme/app_colors.h"
#include "services/messenger_key.h"
#include "services/notice_messenger.h"
#include "services/snack_bar_service.h"
#include "theme/snack_bar_type.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace veln;

class SnackBarServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorType();
    void droppedWithoutMessenger();
    void noticesQueueInOrder();
    void timersMoveTheQueue();
    void rootMessengerAttachesWhileMounted();
};

void SnackBarServiceTest::errorType()
{
    QCOMPARE(SnackBarType::textForm(SnackBarType::Error), QStringLiteral("SnackBarType.error"));
    QCOMPARE(SnackBarType::color(SnackBarType::Error).alpha(), 255);
    QCOMPARE(SnackBarType::color(SnackBarType::Error), QColor::fromRgba(AppColors::kAlert));
    QVERIFY(QFile::exists(QLatin1Char(':') + SnackBarType::icon(SnackBarType::Error).path()));
}

void SnackBarServiceTest::droppedWithoutMessenger()
{
    MessengerKey key;
    SnackBarService service(key);
    service.show(QStringLiteral("nobody listens"), SnackBarType::Error);

    // A messenger mounted later does not receive what was dropped.
    NoticeMessenger messenger;
    key.attach(&messenger);
    QCOMPARE(messenger.state(), NoticeMessenger::State::Idle);
    QCOMPARE(messenger.queued(), 0);
}

void SnackBarServiceTest::noticesQueueInOrder()
{
    MessengerKey key;
    NoticeMessenger messenger;
    key.attach(&messenger);
    SnackBarService service(key);

    service.show(QStringLiteral("first"), SnackBarType::Error);
    service.show(QStringLiteral("second"), SnackBarType::Error);

    QCOMPARE(messenger.state(), NoticeMessenger::State::Showing);
    QCOMPARE(messenger.text(), QStringLiteral("first"));
    QCOMPARE(messenger.color(), SnackBarType::color(SnackBarType::Error));
    QCOMPARE(messenger.icon(), SnackBarType::icon(SnackBarType::Error));
    QCOMPARE(messenger.queued(), 1);

    messenger.expire();
    QCOMPARE(messenger.state(), NoticeMessenger::State::Closing);
    QCOMPARE(messenger.text(), QStringLiteral("first")); // still fading out

    messenger.finishClosing();
    QCOMPARE(messenger.state(), NoticeMessenger::State::Showing);
    QCOMPARE(messenger.text(), QStringLiteral("second"));
    QCOMPARE(messenger.queued(), 0);

    messenger.expire();
    messenger.finishClosing();
    QCOMPARE(messenger.state(), NoticeMessenger::State::Idle);
}

void SnackBarServiceTest::timersMoveTheQueue()
{
    NoticeMessenger messenger;
    messenger.setDisplayTime(0);
    messenger.setTransitionDuration(0);
    QSignalSpy states(&messenger, &NoticeMessenger::stateChanged);
    messenger.show(Notice{QStringLiteral("a"), Qt::red, {}});
    messenger.show(Notice{QStringLiteral("b"), Qt::red, {}});
    QTRY_COMPARE(messenger.state(), NoticeMessenger::State::Idle);
    // showing a, closing a, idle, showing b, closing b, idle
    QCOMPARE(states.size(), 6);
    QCOMPARE(messenger.text(), QStringLiteral("b"));
}

void SnackBarServiceTest::rootMessengerAttachesWhileMounted()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Veln\nNoticeMessenger { rootMessenger: true }", QUrl());
    MessengerKey key;
    key.attachTo(&engine);
    QVERIFY(!key.currentMessenger());
    std::unique_ptr<QObject> messenger(component.create());
    QVERIFY2(messenger, qPrintable(component.errorString()));
    QCOMPARE(key.currentMessenger(), messenger.get());
    messenger.reset();
    QVERIFY(!key.currentMessenger());
}

QTEST_MAIN(SnackBarServiceTest)
#include "tst_snack_bar_service.moc"
